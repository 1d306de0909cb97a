#pragma once
// Multilevel preconditioner: the leaf blocks (M) with a multiplicative
// correction on the finest coarse space Z_1 of a nested hierarchy
// Z_1 ⊃ Z_2 ⊃ ... ⊃ Z_T (coarse_levels.hpp), finest first:
//   P^-1 r = Z_1 c + M^-1 (r - A_c Z_1 c),   c ≈ A_1^-1 Z_1^T r,
// with A_l = Z_l^T A_c Z_l, the operator on level l's columns.
//
// Every body has columns of its own on level 1 (tens of thousands for
// thousands of bodies), so A_1 is not factored. Its equations are solved by
// a nested Krylov cycle: on every level below the top, flexible GMRES on
// A_l c = g to a loose relative tolerance, preconditioned by
//   B_l^-1 g = x_1 + S_l h_1 + C_l (g - A_l (x_1 + S_l h_1)),
//   x_1 = C_l g,  h_1 = g - A_l x_1,  C_l = P_l A_{l+1}^-1 P_l^T,
// where P_l = Z_l^T Z_{l+1} (exact: the spaces are nested and every Z has
// orthonormal columns), A_{l+1}^-1 is the same cycle one level up, and S_l
// is block Jacobi over the groups that one group of level l + 1 gathers:
// the interactions of neighbouring bodies, which the coarser level cannot
// hold, solved exactly in small dense blocks (multilevel_smoother.hpp). The
// top (dimension <= top_dim) is factored densely; by default there is no
// level between it and level 1. With beta > 0 the bodies of level 1 carry
// their normal column as well (coarse_space.hpp). With a single level (few
// bodies) the correction is the exact coarse solve, as in the two-level
// preconditioner.
//
// The inner solve is not a fixed linear map, so the outer solve is flexible
// GMRES whenever the hierarchy has more than one level (iterative()).
//
// Every level's A_l is applied through the coarse operator's maps (the close
// pairs of groups as small blocks, the distant pairs through series over the
// cluster hierarchy), never as a dense matrix except at the top. The finest
// level also keeps the close rows A_c Z_1 per member for the fine residual.
//
// The leaf-block solve is passed in as a linear map; the data live outside
// the work block, Multilevel::bytes() tells their size.
//
// The nested Galerkin levels and their recursive inner solves follow the
// multigrid and multilevel Schwarz literature: U. Trottenberg, C.W.
// Oosterlee, A. Schueller (2001), "Multigrid", Academic Press (Galerkin
// coarse operators P^T A P of nested spaces); A. Toselli, O. Widlund (2005),
// "Domain Decomposition Methods - Algorithms and Theory", Springer (coarse
// spaces of rigid motions per subdomain); Y. Notay, P.S. Vassilevski (2008),
// "Recursive Krylov-based multigrid cycles", Numer. Linear Algebra Appl. 15,
// 473-487 (a Krylov solve on every level inside a flexible outer solve).
#include <span>
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_couplings.hpp"
#include "coarse/coarse_galerkin.hpp"
#include "coarse/coarse_levels.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_transfer.hpp"
#include "operator/apply_operator.hpp"
#include "operator/couplings.hpp"
#include "precond/group_blocks.hpp"
#include "precond/multilevel_smoother.hpp"

namespace orm {

struct MultilevelOptions {
  // top_dim 0: the two-level cap for the model. A single level is not
  // refined (fill): on 1 to 36 bodies at 10^4 elements that doubled the
  // set-up for no iteration saved. Coarsening 1e9: no level between the
  // finest and the top; on 10^4 cylinders an intermediate level (30144 /
  // 3216 / 912 columns) saved one iteration and took 4 times as long (its
  // own inner solves nested in every step of the finest level's).
  //
  // The hierarchy (every small body with columns of its own, solved by the
  // inner GMRES): on channels of 900 to 10^4 cylinders it took 9 to 14
  // iterations against 64 to 144 for the two-level space, or no convergence.
  CoarseLevelRule levels{.coarsening = 1e9, .top_dim = 0};
  // With beta > 0 the bodies' uniform and rotation columns alone left the
  // outer solve at 27 iterations on 900 cylinders (two-level: 79) and stalled
  // on 10^4: the normal density of every body, an eigenvector of eigenvalue
  // O(beta), was in no coarse column. With it (normal_with_beta): 11.
  bool hierarchy_with_beta = true;
  bool normal_with_beta = true;
  CoarseMatrixOptions matrix;             // the operators of a single level (exact coarse solve)
  // The operators of a hierarchy: its inner solves stop at inner_tol, so
  // order 8 and 1e-3 do (order 5 cost inner steps; 16 and 1e-6 cost twice
  // the time per step for the same counts).
  CoarseMatrixOptions hierarchy_matrix{8, 0.75, 1e-3};
  int inner_steps = 60;       // most GMRES steps of one inner solve on a level below the top
  // Relative residual at which an inner solve stops. 2,500 cylinders x 12
  // elements took 24 outer iterations at 1e-1, 16 at 5e-2, 9-10 at 1e-2 and
  // 1e-3; but 10^4 cylinders x 100 elements (10^6 elements) stalled at 1e-2
  // (211 iterations with beta 0, 117 with beta > 0) and took 13-14 at 1e-3,
  // which costs 0.94 to 1.6 times the time of 1e-2 on the smaller models.
  double inner_tol = 1e-3;
};

struct MultilevelLevel {
  CoarseSpace space;
  CoarseCouplings couplings;          // the system's couplings on this level's columns
  CoarseOperator op;
  CoarseGalerkin galerkin;
  LevelSmoother smoother;             // block Jacobi over the next level's groups (not at the top)
  CoarseTransfer to_coarser;          // P = Z_l^T Z_{l+1} (not at the top)
  std::vector<double> x, h;           // scratch of the inner preconditioner: correction, residual
  std::vector<double> rhs, sol;       // this level's right-hand side and solution (levels above the first)
  std::vector<double> work, flexible; // inner GMRES workspace and its preconditioned vectors
  // The level's unknowns: its columns, then the rigid motions of its movers.
  int size() const { return space.ndof + couplings.nextra(); }
};

struct Multilevel {
  std::vector<MultilevelLevel> levels;  // finest first; the last is factored densely
  GroupBlocks blocks;                   // the smoother on the element pairs: the finest level's groups
  std::vector<double> top_lu;
  std::vector<int> top_pivots;
  int inner_steps = 60;
  double inner_tol = 1e-3;
  bool active = false;                  // false: the top matrix was singular, the leaf blocks act alone
  std::vector<double> q, t;             // fine scratch: Z_1 c, r - A_c Z_1 c
  std::vector<double> g1, c1;           // Z_1^T r and its solution
  // An inner iterative solve: the outer solve must be flexible.
  bool iterative() const { return active && levels.size() > 1; }
  std::size_t bytes() const;
};

// The levels, their operators and the group blocks for the model and the
// system's couplings (before the operator's plan exists: the plan's
// near-field store is sized knowing their memory).
Multilevel setup_multilevel(const ModelView& model, const TreeView& tree, Roles roles, const EquationConstants& eq,
                            const SystemCouplings& couplings, const MultilevelOptions& options);

// z := P^-1 r over the system's vector (the element pairs in tree order,
// then the free bodies' rigid motions), the plan's couplings part of the
// fine residual.
void multilevel_solve(const OperatorPlan& plan, Multilevel& ml, std::span<const double> r, std::span<double> z);

// c := the solution of A_level c = g (the level's ndof values): dense at the
// top, the inner Krylov cycle below it.
void solve_level(Multilevel& ml, int level, std::span<const double> g, std::span<double> c);

}  // namespace orm
