#include "app/solve_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/field_point_check.hpp"
#include "base/fatal.hpp"
#include "base/progress.hpp"
#include "base/shortest_number.hpp"
#include "model/model_checks.hpp"
#include "model/recovery.hpp"
#include "output/bodies_file.hpp"
#include "output/fast_field.hpp"
#include "output/field_grid.hpp"
#include "output/field_velocities.hpp"
#include "output/model_field_file.hpp"
#include "output/vtk_file.hpp"
#include "base/number_format.hpp"
#include "app/automatic_choices.hpp"
#include "app/report_lines.hpp"
#include "solver/boundary_system.hpp"
#include "tree/quadtree.hpp"

namespace orm {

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

// The tree's statistics for the summary.
void record_tree(const WorkBlock& wb, RunSummary& summary) {
  summary.tree_levels = wb.nlevel();
  summary.tree_leaves = wb.leaf_table()[0];
  summary.tree_cells = wb.level_start()[wb.nlevel() + 1] - 1;
  summary.ncellmx = wb.ncellmx();
  summary.nleafmx = wb.nleafmx();
  summary.nwksz = wb.nwksz();
}

void record_solve(const GmresResult& result, PreconditionerKind preconditioner, RunSummary& summary) {
  summary.preconditioner = preconditioner == PreconditionerKind::two_level    ? "two-level"
                           : preconditioner == PreconditionerKind::multilevel ? "multilevel"
                                                                              : "leaf blocks";
  summary.iterations = result.iter;
  summary.final_residual = result.err;
  summary.tolerance = result.tol;
  summary.error_indicator = result.ierr;
}

// A solve that ended without reaching tol is announced (standard error and
// the summary's warnings), with the residual reached and what to try; the
// report and the exit status stay those of a finished run.
void warn_unless_converged(const GmresResult& result, const WorkBlock& wb, const Report& report,
                           RunSummary& summary) {
  if (result.ierr == 0) return;
  char residual[32], beta[32];
  std::snprintf(residual, sizeof residual, "%.2E", result.err);
  std::string w = " input.dat: warning: the solver did not converge (error indicator " +
                  std::to_string(result.ierr) + "): ";
  if (result.ierr == -1) {
    w += "kdim = 0 runs no step, the results are those of the initial guess 0; give kdim >= 1";
  } else {
    w += (result.ierr == 2 ? "a cycle made no progress; after " : "after ") + std::to_string(result.iter) +
         " iterations the relative residual is " + residual + ", above tol = " + shortest_number(result.tol) +
         "; the results are those of the last step and may be far from the solution; raise kdim, keep the"
         " default preconditioner";
    if (wb.beta() == 0.0) {
      std::snprintf(beta, sizeof beta, "%.3G", 0.1 * median_element_length(model_view(wb)));
      w += std::string(", give beta = 0.1 x the element length (here ") + beta +
           ": with beta 0 closed bodies with prescribed velocities make the system nearly singular)";
    }
    w += ", or check the model (normals, type codes)";
  }
  if (report.console != nullptr) write_to_progress_stream(w);
  summary.warnings.push_back(w);
}

// The velocities and pressures of the field points, by direct summation
// (where that is cheaper, field_by_direct_summation) or through the
// expansions. Returns the bytes the evaluation held.
std::size_t field_values(bool direct, const OperatorPlan& op, double visc, std::span<const double> u,
                         std::span<const double> t, std::span<const double> field_xy, int nfield,
                         std::span<double> field_uv, std::span<double> field_p) {
  if (direct) {
    field_velocities(op.v.model, visc, u, t, field_xy, nfield, field_uv, field_p);
    return 0;
  }
  return fast_field_values(op, u, t, field_xy, nfield, field_uv, field_p).bytes;
}

// How the field points were evaluated, and the ranges of the pressure and
// the speed over those in the fluid (a point inside a body has no meaning).
void record_field(std::span<const double> field_uv, std::span<const double> field_p,
                  std::span<const std::uint8_t> inside_fluid, bool direct, RunSummary& summary) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double p_min = nan, p_max = nan, speed = nan;
  for (std::size_t k = 0; k < field_p.size(); ++k) {
    if (k < inside_fluid.size() && inside_fluid[k] == 0) continue;
    const double s = std::hypot(field_uv[2 * k], field_uv[2 * k + 1]);
    p_min = std::isnan(p_min) ? field_p[k] : std::min(p_min, field_p[k]);
    p_max = std::isnan(p_max) ? field_p[k] : std::max(p_max, field_p[k]);
    speed = std::isnan(speed) ? s : std::max(speed, s);
  }
  summary.field_evaluation = field_p.empty() ? "" : direct ? "direct summation" : "expansions";
  summary.pressure_min = p_min;
  summary.pressure_max = p_max;
  summary.speed_max = speed;
}

}  // namespace

OutsideBlockMemory solve_driver(const WorkBlock& wb, std::span<double> field_xy, int nfield,
                                std::span<double> field_uv, const DriverFiles& files, const ModelCheck& check,
                                RunSummary& summary, PreconditionerKind preconditioner) {
  const Report& report = files.report;
  const int nelem = wb.nelem();

  // 1. The model and its geometry are in the block.
  const ModelView model = model_view(wb);

  // 2. Quadtree and its statistics (the leaf size, when left to the
  // program, was chosen with the capacities).
  enter_phase("tree");
  TreeView tree = tree_view(wb);
  build_quadtree(model, tree_capacities(wb), tree, wb.leaf_table(), report);
  wb.nlevel() = tree.nlevel;
  record_tree(wb, summary);

  // 3. The boundary system: the operator's plan (roles, interaction lists,
  // near-field store), the leaf blocks and the preconditioner.
  SystemOptions options;
  options.preconditioner = preconditioner;
  BoundarySystem sys = build_boundary_system(wb, options);

  // 4-7. Right-hand side, the solve and its error indicator.
  console_line(report, FreeLine().text("Call Equation Solver GMRES ...").str());
  const GmresResult result = solve(sys, run_solve_options(sys, report));
  leave_phase();
  report_line(report, FreeLine().text(" Error indicator from GMRES:").integer(result.ierr).str());
  record_solve(result, preconditioner, summary);
  warn_unless_converged(result, wb, report, summary);
  if (!finite_solution(wb.u_bnd(), wb.t_bnd(), result.err))
    fatal_stop(" input.dat: the boundary system gives a residual or a solution that is not a finite number"
               " (NaN or infinity); no results are written");
  OutsideBlockMemory memory{sys.op.bytes(), sys.bytes() - sys.op.bytes()};

  // 8. Velocities and tractions in element order.
  recover_solution(nelem, wb.elem_order(), wb.elem_bc(), wb.u_bnd(), wb.t_bnd());
  // The force is summed here (and written in step 11) so that an overflow is
  // known before any result is written.
  const auto [fx, fy] = body_force(nelem, wb.elem_nodes(), wb.node_xy(), wb.t_bnd());
  const double force[2] = {fx, fy};
  stop_unless_finite(force, "force components");
  const std::vector<ContourLoad> loads = contour_loads(check.contours, model, wb.t_bnd());
  for (const ContourLoad& f : loads) {
    const double load[3] = {f.fx, f.fy, f.torque};
    stop_unless_finite(load, "forces on the contours");
  }

  // 10. Element table and the force and torque of the fluid on every
  // contour, before the field points, so that a field point the arithmetic
  // cannot handle does not take the boundary solution with it.
  enter_phase("element table");
  const std::span<const double> u = wb.u_bnd(), t = wb.t_bnd();
  for (int e = 1; e <= nelem; ++e)
    put_line(files.boundary, element_table_line(e, u[2 * e - 2], u[2 * e - 1], t[2 * e - 2], t[2 * e - 1]));
  write_bodies_file(files.bodies, check.contours, loads);

  // 9. Field points (velocities and pressures) and the Tecplot file.
  std::vector<double> field_p(static_cast<std::size_t>(std::max(nfield, 0)));
  if (nfield != 0) {
    enter_phase("field points");
    const bool direct = field_by_direct_summation(nelem, nfield);
    memory.field_evaluation = field_p.size() * sizeof(double) +
                              field_values(direct, sys.op, wb.visc(), u, t, field_xy, nfield, field_uv, field_p);
    stop_at_non_finite_field_value(field_uv, field_p, field_xy, nfield, files.boundary, files.bodies);
    record_field(field_uv, field_p, check.inside_fluid, direct, summary);
    write_model_field_file(files.model_field, nelem, wb.node_xy(), wb.elem_nodes(), wb.u_bnd(), nfield, field_xy,
                           field_uv);
  }

  // The model and the field points as a VTK file, also when there are no field points.
  enter_phase("VTK file");
  write_vtk_file(files.vtk, model, u, t, field_xy, nfield, field_uv, field_p,
                 VtkMarks{check.contours.contour_of, check.inside_fluid});
  // The field once more as image data when the field points form a grid
  // (otherwise the file stays empty, and the run's end removes it).
  if (files.grid != nullptr) {
    const FieldLattice lattice = find_field_lattice(field_xy, nfield);
    if (lattice.found) write_field_grid_file(files.grid, lattice, field_uv, field_p);
  }
  leave_phase();

  // 11. Force on the body.
  report_line_console_first(report, "");
  report_line_console_first(report, FreeLine().text(" Total force acting on the body is:").str());
  report_line_console_first(report, FreeLine().real(fx).real(fy).str());
  summary.force_x = fx;
  summary.force_y = fy;
  summary.loads = loads;
  return memory;
}

}  // namespace orm
