#pragma once
// The boundary system of a run, built once and then solved: the plan/execute
// shape of the fast transforms. build_boundary_system reads the work block
// once (the model, its tree, the expansions' storage, the constants, the
// solver's arrays), builds the operator's plan (the roles of the unknowns,
// the interaction lists and the near-field store), assembles and factors the
// leaf blocks and sets up the chosen preconditioner. solve then forms the
// right-hand side and runs restarted GMRES with the operator and the
// preconditioner as its two operations. Nothing below keeps a reference to
// the block itself, only views onto its arrays.
#include <cstddef>
#include <span>
#include <vector>

#include "base/report.hpp"
#include "base/system_layout.hpp"
#include "base/views.hpp"
#include "base/work_block.hpp"
#include "krylov/gmres.hpp"
#include "model/null_modes.hpp"
#include "operator/apply_operator.hpp"
#include "precond/preconditioner.hpp"

namespace orm {

struct SystemOptions {
  PreconditionerKind preconditioner = default_preconditioner;
  // The contour number of every element as the model checks found them
  // (ModelView::contour_of; the coarse spaces group by contours); empty:
  // found again from the connectivity.
  std::span<const int> contour_of;
  // The elements in their normal-tangential frames (ModelView::frames); empty: none.
  std::span<const std::uint8_t> frames;
  // The null modes of the model as the model checks found them (the
  // multilevel kind completes them, operator/couplings.hpp); nullptr: found
  // here from the model.
  const NullModes* null_modes = nullptr;
  // The free bodies: their rigid motions join the system as the extra block
  // of its vector (the default preconditioner only).
  std::span<const FreeBody> free_bodies;
  // A periodic cell: the operator adds its images; end_shift is the
  // model's (ModelView::end_shift).
  const PeriodicCell* periodic = nullptr;
  std::span<const double> end_shift;
  std::size_t near_budget_bytes = default_near_field_budget();   // 0: no near-field store
  TwoLevelOptions two_level;
  MultilevelOptions multilevel;
};

struct BoundarySystem {
  // The unknowns: the element pairs in tree order, then the extra block
  // (the free bodies' rigid motions, three each). The solver sees vectors
  // of layout.size() values; the operator and the leaf blocks see the pairs.
  SystemLayout layout;
  OperatorPlan op;
  Preconditioner precond;
  // Right-hand side, unknowns, workspace, kdim and tol of the run: the work
  // block's arrays, or with an extra block vectors of the system's own
  // (`owned`), whose element pairs are copied into the block's arrays after
  // the solve.
  SolverArrays arrays;
  SolverArrays block_arrays;
  std::vector<double> owned;
  // The preconditioned vectors of flexible GMRES (n kdim reals), kept when
  // the preconditioner holds an inner iterative solve; empty otherwise.
  std::vector<double> flexible_basis;

  // Bytes held outside the work block.
  std::size_t bytes() const;
};

// The system of the model and tree now in the block (the tree must be
// built). The only procedure below the program's entry that takes the
// whole block.
BoundarySystem build_boundary_system(const WorkBlock& wb, const SystemOptions& options = {});

// The settings of one solve: restart length (and orthogonalisation depth),
// tolerance, restart limit, and where the iteration log goes.
struct SolveOptions {
  int kdim = 0;
  double tol = 0.0;
  int max_restarts = 10;
  Report log{nullptr, nullptr};
  // The initial guess (a system vector in tree order: a moved geometry's
  // previous solution); empty: zero.
  std::span<const double> initial;
  // A periodic cell's solves: without the model's prescribed values and the
  // free bodies' external loads (a right-hand side of the mean flow alone),
  // and the mean flow U that the
  // velocity equation adds to the represented flow (alpha U on every
  // element's rows; solver/periodic_solve.hpp).
  bool boundary_data = true;
  cplx mean_flow = {0.0, 0.0};
};

// The run's settings: kdim and tol of the control file, 10 restarts.
SolveOptions run_solve_options(const BoundarySystem& sys, const Report& log);

// Forms the right-hand side into arrays.u_bnd, sets the unknowns
// arrays.t_bnd to zero and solves; the solution is left in arrays.t_bnd (in
// tree order), its element pairs also in the block's t_bnd.
GmresResult solve(BoundarySystem& sys, const SolveOptions& options);

// The extra block of the solution (the free bodies' (U, V, Omega R), three
// each), after solve.
std::span<const double> extra_solution(const BoundarySystem& sys);

}  // namespace orm
