#include "app/solve_driver.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/fatal.hpp"
#include "model/read_model.hpp"
#include "model/recovery.hpp"
#include "operator/apply_operator.hpp"
#include "output/field_velocities.hpp"
#include "output/model_field_file.hpp"
#include "output/vtk_file.hpp"
#include "base/number_format.hpp"
#include "app/automatic_choices.hpp"
#include "app/report_lines.hpp"
#include "krylov/gmres.hpp"
#include "precond/leaf_blocks.hpp"
#include "tree/quadtree.hpp"

namespace orm {

// The two operations of the solver, reaching the block through the context.
void operator_callback(int n, std::span<const double> in, std::span<double> out, void* context) {
  const SolveContext& sc = *static_cast<const SolveContext*>(context);
  if (sc.plan != nullptr)
    apply_operator(n, in, out, *sc.wb, *sc.plan);
  else
    apply_operator(n, in, out, *sc.wb);
}

void preconditioner_callback(int n, std::span<const double> in, std::span<double> out, void* context) {
  const SolveContext& sc = *static_cast<const SolveContext*>(context);
  if (sc.two_level != nullptr)
    two_level_solve(in, out, *sc.wb, *sc.two_level);
  else
    precond_solve(n, in, out, *sc.wb);
}

void set_solver_options(std::span<int> iwork, int kdim) {
  iwork[0] = kdim;   // restart length
  iwork[1] = kdim;   // vectors each new direction is orthogonalised against
  iwork[2] = 0;      // no scaling
  iwork[3] = 1;      // preconditioner applied on the right
  iwork[4] = 10;     // largest number of restarts
}

namespace {

// Whether the right-hand side b, the solution x and the solver's last
// relative residual err are finite numbers. A right-hand side of zeros makes
// err undefined (0/0) with the exact solution zero: that is not a failure.
bool finite_solution(std::span<const double> b, std::span<const double> x, double err) {
  bool b_zero = true;
  for (double v : b) {
    if (!std::isfinite(v)) return false;
    b_zero = b_zero && v == 0.0;
  }
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return std::isfinite(err) || b_zero;
}

// A NaN or an infinity must never reach the tables as if it were a result
// (field points and the force can overflow where the solution did not).
void stop_unless_finite(std::span<const double> values, const char* what) {
  for (const double v : values)
    if (!std::isfinite(v))
      fatal_stop(std::string(" input.dat: the computed ") + what +
                 " are not finite (NaN or infinity); the model's coordinates or values exceed double arithmetic");
}

}  // namespace

void solve_driver(const WorkBlock& wb, InputReader& dat, std::span<double> field_xy, int nfield,
                  std::span<double> field_uv, const DriverFiles& files, PreconditionerKind preconditioner) {
  const Report& report = files.report;
  const int nelem = wb.nelem();

  // 1. Model and geometry.
  const ModelView model = model_view(wb);
  store_square(wb, read_model(dat, model, field_xy, nfield));

  // 2. Quadtree and its statistics (the leaf size first, when it is left to the program).
  if (automatic_leaf_size(wb.maxel())) choose_leaf_size_in_block(wb, report);
  build_quadtree_in_block(wb, report);

  // 3. Interaction lists and near-field store of the tree (outside the work
  // block), then the right-hand side in tree order (t_bnd serves as scratch).
  OperatorPlan plan = make_operator_plan(wb, default_near_field_budget());
  form_right_hand_side(wb, wb.u_bnd(), wb.t_bnd(), plan);

  // Coarse space and coarse matrix, under the system's type codes.
  TwoLevel two_level;
  SolveContext context{&wb, nullptr, &plan};
  if (preconditioner == PreconditionerKind::two_level) {
    two_level = setup_two_level(wb, TwoLevelOptions{});
    context.two_level = &two_level;
  }

  // 4. Solver options and the initial guess.
  const std::span<int> iwork = wb.solv_iwork();
  set_solver_options(iwork, wb.kdim());
  std::fill(wb.t_bnd().begin(), wb.t_bnd().end(), 0.0);

  // 5-7. The solve and its error indicator.
  console_line(report, FreeLine().text("Call Equation Solver GMRES ...").str());
  double tol = wb.tol();
  const GmresOperations ops{operator_callback, preconditioner_callback, &context};
  const GmresResult result =
      gmres_solve(2 * nelem, wb.u_bnd(), wb.t_bnd(), ops, iwork.first(5), tol, wb.solv_rwork(), report);
  report_line(report, FreeLine().text(" Error indicator from GMRES:").integer(result.ierr).str());
  if (!finite_solution(wb.u_bnd(), wb.t_bnd(), result.err))
    fatal_stop(" input.dat: the boundary system gives a residual or a solution that is not a finite number"
               " (NaN or infinity); no results are written");

  // 8. Velocities and tractions in element order.
  recover_solution(nelem, wb.elem_order(), wb.elem_bc(), wb.u_bnd(), wb.t_bnd());
  // The force is summed here (and written in step 11) so that an overflow is
  // known before any result is written.
  const auto [fx, fy] = body_force(nelem, wb.elem_nodes(), wb.node_xy(), wb.t_bnd());
  const double force[2] = {fx, fy};
  stop_unless_finite(force, "force components");

  // 9. Field points and the Tecplot file.
  if (nfield != 0) {
    field_velocities(model, wb.visc(), wb.u_bnd(), wb.t_bnd(), field_xy, nfield, field_uv);
    stop_unless_finite(field_uv, "field-point velocities");
    write_model_field_file(files.model_field, nelem, wb.node_xy(), wb.elem_nodes(), wb.u_bnd(), nfield, field_xy,
                           field_uv);
  }

  // 10. Element table.
  const std::span<const double> u = wb.u_bnd(), t = wb.t_bnd();
  for (int e = 1; e <= nelem; ++e)
    put_line(files.boundary, element_table_line(e, u[2 * e - 2], u[2 * e - 1], t[2 * e - 2], t[2 * e - 1]));

  // The model and the field points as a VTK file, also when there are no field points.
  write_vtk_file(files.vtk, model, u, t, field_xy, nfield, field_uv);

  // 11. Force on the body.
  report_line_console_first(report, "");
  report_line_console_first(report, FreeLine().text(" Total force acting on the body is:").str());
  report_line_console_first(report, FreeLine().real(fx).real(fy).str());
}

}  // namespace orm
