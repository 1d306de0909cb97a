#include "solver/boundary_system.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/progress.hpp"
#include "model/roles.hpp"

namespace orm {

namespace {

// The solver's two operations; the context is the system. The operator on
// the element pairs, and the border of the extra block's unknowns; the
// preconditioner of the multilevel kind takes the whole vector, the others
// the pairs.
void apply_system_operator(int, std::span<const double> in, std::span<double> out, void* context) {
  const BoundarySystem& sys = *static_cast<const BoundarySystem*>(context);
  const SystemLayout& l = sys.layout;
  apply_operator(sys.op, l.pairs(in), l.pairs(out));
  apply_border(sys.op.couplings.border, l.pairs(in), l.extra(in), l.pairs(out), l.extra(out));
}

void apply_system_preconditioner(int, std::span<const double> in, std::span<double> out, void* context) {
  BoundarySystem& sys = *static_cast<BoundarySystem*>(context);
  if (sys.precond.kind == PreconditionerKind::multilevel)
    apply_preconditioner(sys.precond, sys.op, in, out);
  else
    apply_preconditioner(sys.precond, sys.op, sys.layout.pairs(in), sys.layout.pairs(out));
}

}  // namespace

std::size_t BoundarySystem::bytes() const {
  return op.bytes() + precond.bytes() + sizeof(double) * (flexible_basis.size() + owned.size());
}

BoundarySystem build_boundary_system(const WorkBlock& wb, const SystemOptions& options) {
  BoundarySystem sys;
  sys.layout = SystemLayout{wb.nelem(), 0};
  OperatorViews views{model_view(wb), tree_view(wb), expansion_view(wb), equation_constants(wb)};
  views.model.contour_of = options.contour_of;
  views.model.frames = options.frames;
  views.model.end_shift = options.end_shift;
  std::vector<std::uint8_t> roles = unknown_roles(views.model);
  // The multilevel kind's levels and, when they form a hierarchy, the basis
  // of flexible GMRES (2 nelem kdim reals) come out of the near-field
  // store's budget, so that at the largest sizes the default preconditioner
  // costs little more memory than the others. The store only caches
  // coefficients: the results do not change. (The levels keep a view of the
  // roles, whose buffer moves into the plan unchanged.)
  std::size_t near_budget = options.near_budget_bytes;
  Multilevel multilevel;
  SystemCouplings couplings;
  MultilevelOptions multilevel_options = options.multilevel;
  multilevel_options.matrix.periodic = multilevel_options.hierarchy_matrix.periodic = options.periodic;
  TwoLevelOptions two_level_options = options.two_level;
  two_level_options.matrix.periodic = options.periodic;
  if (options.preconditioner == PreconditionerKind::multilevel) {
    enter_phase("coarse levels");
    // The default preconditioner completes the system's exact null modes
    // (model/null_modes.hpp); the leaf-block and two-level kinds solve the
    // equations as earlier versions did.
    couplings = completions_of_null_modes(views.model, views.tree, views.eq,
                                          options.null_modes != nullptr ? *options.null_modes
                                                                        : find_null_modes(views.model, views.eq.beta));
    couplings.border = free_body_border(views.model, views.tree, views.eq, options.free_bodies);
    sys.layout.nextra = couplings.border.nextra();
    // A periodic cell's preconditioner also completes the mean force's
    // modes (periodic_images.hpp); the system's couplings stay as they are.
    SystemCouplings preconditioner_couplings = couplings;
    if (options.periodic != nullptr)
      add_mean_force_completions(*options.periodic, views.model, views.tree, views.eq, roles, preconditioner_couplings);
    multilevel =
        setup_multilevel(views.model, views.tree, roles, views.eq, preconditioner_couplings, multilevel_options);
    const std::size_t flexible = multilevel.iterative() ? sizeof(double) * sys.layout.size() *
                                                               static_cast<std::size_t>(std::max(solver_arrays(wb).kdim, 0))
                                                         : 0;
    near_budget -= std::min(near_budget, multilevel.bytes() + flexible);
  }
  enter_phase("near field");
  sys.op = make_operator_plan(views, wb.leaf_table(), std::move(roles), near_budget, options.periodic);
  sys.op.couplings = std::move(couplings);
  enter_phase("preconditioner set-up");
  sys.precond = build_preconditioner(sys.op, leaf_blocks(wb), options.preconditioner, two_level_options,
                                     std::move(multilevel));
  sys.arrays = sys.block_arrays = solver_arrays(wb);
  if (sys.layout.nextra > 0) {
    // The system's vectors outside the block: right-hand side, unknowns and
    // the solver's workspace for the longer vector.
    const std::size_t n = sys.layout.size();
    const std::size_t work = static_cast<std::size_t>(gmres_workspace_size(sys.layout.n(), std::max(sys.arrays.kdim, 1)));
    sys.owned.assign(2 * n + work, 0.0);
    const std::span<double> all(sys.owned);
    sys.arrays.u_bnd = all.first(n);
    sys.arrays.t_bnd = all.subspan(n, n);
    sys.arrays.solv_rwork = all.subspan(2 * n);
  }
  return sys;
}

SolveOptions run_solve_options(const BoundarySystem& sys, const Report& log) {
  return SolveOptions{sys.arrays.kdim, sys.arrays.tol, 10, log, {}};
}

GmresResult solve(BoundarySystem& sys, const SolveOptions& options) {
  const SolverArrays& a = sys.arrays;
  // t_bnd serves as scratch for the right-hand side, then holds the initial guess.
  enter_phase("right-hand side");
  const SystemLayout& l = sys.layout;
  if (options.boundary_data)
    form_right_hand_side(sys.op, l.pairs(a.u_bnd), l.pairs(a.t_bnd));
  else
    std::fill(a.u_bnd.begin(), a.u_bnd.end(), 0.0);
  if (options.mean_flow != cplx(0.0, 0.0)) {
    // A uniform velocity in every velocity equation; the rows of elements
    // in their frames hold its normal and tangential components.
    const cplx add = sys.op.v.eq.alpha * options.mean_flow;
    const std::span<double> b = l.pairs(a.u_bnd);
    for (int p = 1; p <= l.nelem; ++p) {
      const int e = sys.op.v.tree.elem_order[p - 1];
      add_pair(b, p, to_condition_axes(sys.op.v.model, e, add));
    }
  }
  const std::vector<double>& extra_rhs = sys.op.couplings.border.rhs;
  if (options.boundary_data)
    std::copy(extra_rhs.begin(), extra_rhs.end(), l.extra(a.u_bnd).begin());
  else
    std::fill(l.extra(a.u_bnd).begin(), l.extra(a.u_bnd).end(), 0.0);
  if (options.initial.size() == a.t_bnd.size())
    std::copy(options.initial.begin(), options.initial.end(), a.t_bnd.begin());
  else
    std::fill(a.t_bnd.begin(), a.t_bnd.end(), 0.0);
  const GmresOperations ops{apply_system_operator, apply_system_preconditioner, &sys};
  const GmresOptions gmres{options.kdim, options.kdim, options.max_restarts, options.tol};
  const int n = sys.layout.n();
  if (sys.precond.kind == PreconditionerKind::multilevel && sys.precond.multilevel.iterative()) {
    // Flexible GMRES keeps n m preconditioned vectors (m the restart length
    // in force: 0 gives 10, at most n).
    const int m = std::min(options.kdim == 0 ? 10 : options.kdim, n);
    sys.flexible_basis.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(m, 0)), 0.0);
  }
  const GmresResult result = gmres_solve(n, a.u_bnd, a.t_bnd, ops, gmres, a.solv_rwork, options.log, sys.flexible_basis);
  if (!sys.owned.empty()) {
    const std::span<const double> u = l.pairs(std::span<const double>(a.u_bnd)), t = l.pairs(std::span<const double>(a.t_bnd));
    std::copy(u.begin(), u.end(), sys.block_arrays.u_bnd.begin());
    std::copy(t.begin(), t.end(), sys.block_arrays.t_bnd.begin());
  }
  return result;
}

std::span<const double> extra_solution(const BoundarySystem& sys) {
  return sys.layout.extra(std::span<const double>(sys.arrays.t_bnd));
}

}  // namespace orm
