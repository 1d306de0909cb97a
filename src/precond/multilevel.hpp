#pragma once
// Multilevel preconditioner: the leaf blocks (M) with a multiplicative
// correction over a nested hierarchy of coarse spaces Z_1 ⊃ Z_2 ⊃ ... ⊃ Z_T
// (coarse_levels.hpp), finest first:
//   P^-1 r = Z_1 c + M^-1 (r - A_c Z_1 c),   c = V_1(Z_1^T r),
// where V_l approximates A_l^-1, A_l = Z_l^T A_c Z_l, by one V-cycle:
//   V_T(g) = A_T^-1 g                       (dense LU, dimension <= top_dim)
//   V_l(g): x = S_l g (pre-smoothing steps),
//           x += P_l V_{l+1}(P_l^T (g - A_l x)),
//           x += S_l (g - A_l x)            (post-smoothing steps),
// with P_l = Z_l^T Z_{l+1} (exact: the spaces are nested and Z_l has
// orthonormal columns) and S_l the damped block Jacobi of A_l over the groups
// of level l that one group of level l + 1 gathers (multilevel_smoother.hpp). A fixed number of
// steps on every level, so P^-1 is one fixed linear operator and plain GMRES
// applies. With a single level it is the two-level preconditioner over that
// level's space.
//
// Every level's A_l is applied through the coarse operator's maps (the close
// pairs of groups as small blocks, the distant pairs through series over the
// cluster hierarchy), never as a dense matrix except at the top. The finest
// level also keeps the close rows A_c Z_1 per member for the fine residual.
//
// The leaf-block smoother is passed in as a linear map; the data live
// outside the work block, Multilevel::bytes() tells their size.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_galerkin.hpp"
#include "coarse/coarse_levels.hpp"
#include "coarse/coarse_matrix.hpp"
#include "precond/multilevel_smoother.hpp"

namespace orm {

// out := B in for a linear map B (a smoother, an operator) reached through
// its context.
struct LinearMap {
  void (*apply)(std::span<const double> in, std::span<double> out, void* context) = nullptr;
  void* context = nullptr;
};

struct MultilevelOptions {
  // top_dim 0: the two-level cap for the model. The top's refinement (fill)
  // is off: on 1 to 36 bodies at 10^4 elements it doubled the set-up (the
  // larger top matrix) for no iteration saved.
  CoarseLevelRule levels{16.0, 3.0, 0, false, false, false};
  CoarseMatrixOptions matrix;
  int pre_smooth = 0;        // block-Jacobi steps before the coarser level
  int post_smooth = 0;       // and after it (none: the top's correction alone, see below)
  double damping = 1.0;      // of the block-Jacobi steps
  bool coarse_after = true;  // a second coarse correction after the post-smoothing
  int drop_level = -1;       // for checks: an intermediate level (1 .. T-2) left out of the hierarchy
};

struct MultilevelLevel {
  CoarseSpace space;
  CoarseOperator op;
  CoarseGalerkin galerkin;
  LevelSmoother smoother;             // block Jacobi over the next level's groups (not at the top)
  std::vector<double> g, x, h;        // scratch: right-hand side, iterate, residual
};

struct Multilevel {
  std::vector<MultilevelLevel> levels;  // finest first; the last is factored densely
  std::vector<double> top_lu;
  std::vector<int> top_pivots;
  double damping = 0.7;
  int pre_smooth = 1, post_smooth = 1;
  bool coarse_after = true;
  bool active = false;                  // false: the top matrix was singular, the leaf blocks act alone
  std::vector<double> q, t, u;          // fine scratch: Z_1 c, r - A_c Z_1 c, transfers
  std::size_t bytes() const;
};

Multilevel setup_multilevel(const ModelView& model, const TreeView& tree, Roles roles, const EquationConstants& eq,
                            const MultilevelOptions& options);

// z := P^-1 r (2 nelem values in tree order); `leaf_blocks` is M^-1.
void multilevel_solve(std::span<const double> r, std::span<double> z, const ModelView& model,
                      const EquationConstants& eq, Multilevel& ml, const LinearMap& leaf_blocks);

// c := V_level(g) (the level's ndof values), one V-cycle from `level` up.
void multilevel_cycle(Multilevel& ml, int level, std::span<const double> g, std::span<double> c);

}  // namespace orm
