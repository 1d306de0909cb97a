#include "app/solve_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/automatic_choices.hpp"
#include "app/field_point_check.hpp"
#include "app/report_lines.hpp"
#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/progress.hpp"
#include "field/element_results.hpp"
#include "field/fast_field.hpp"
#include "field/field_velocities.hpp"
#include "model/recovery.hpp"
#include "output/bodies_file.hpp"
#include "output/element_table.hpp"
#include "output/field_grid.hpp"
#include "output/model_field_file.hpp"
#include "output/vtk_file.hpp"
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
  summary.preconditioner = preconditioner_entry(preconditioner).name;
  summary.iterations = result.iter;
  summary.final_residual = result.err;
  summary.tolerance = result.tol;
  summary.error_indicator = result.ierr;
}

// The velocities and pressures of the field points, by direct summation
// (where that is cheaper, field_by_direct_summation) or through the
// expansions. Returns the bytes the evaluation held.
std::size_t field_values(bool direct, const OperatorPlan& op, const BoundarySolution& solution,
                         FieldPoints& points) {
  if (direct) {
    field_velocities(op.v.model, op.v.eq.visc, solution, points);
    return 0;
  }
  return fast_field_values(op, solution, points).bytes;
}

// How the field points were evaluated, and the ranges of the pressure and
// the speed over those in the fluid (a point inside a body has no meaning).
void record_field(const FieldPoints& points, bool direct, RunSummary& summary) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double p_min = nan, p_max = nan, speed = nan;
  const std::size_t nflag = points.inside_fluid.size();
  for (int j = 1; j <= points.count(); ++j) {
    if (static_cast<std::size_t>(j) <= nflag && points.inside_fluid[static_cast<std::size_t>(j - 1)] == 0) continue;
    const cplx v = points.velocity(j);
    const double s = std::hypot(v.real(), v.imag()), p = points.pressure(j);
    p_min = std::isnan(p_min) ? p : std::min(p_min, p);
    p_max = std::isnan(p_max) ? p : std::max(p_max, p);
    speed = std::isnan(speed) ? s : std::max(speed, s);
  }
  summary.field_evaluation = points.count() == 0 ? "" : direct ? "direct summation" : "expansions";
  summary.pressure_min = p_min;
  summary.pressure_max = p_max;
  summary.speed_max = speed;
}

}  // namespace

OutsideBlockMemory solve_driver(const WorkBlock& wb, const DriverModel& dm, FieldPoints& points,
                                const DriverFiles& files, RunSummary& summary) {
  const Report& report = files.report;
  const Contours& contours = dm.check.contours;
  const PreconditionerKind preconditioner = dm.preconditioner;
  const int nelem = wb.nelem(), nfield = points.count();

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
  options.contour_of = contours.contour_of;
  const NullModes modes = find_null_modes(model, contours, dm.check.nesting, wb.beta());
  options.null_modes = &modes;
  options.free_bodies = dm.free_bodies.list;
  BoundarySystem sys = build_boundary_system(wb, options);

  // 4-7. Right-hand side, the solve and its error indicator.
  console_line(report, FreeLine().text("Call Equation Solver GMRES ...").str());
  const GmresResult result = solve(sys, run_solve_options(sys, report));
  leave_phase();
  report_line(report, FreeLine().text(" Error indicator from GMRES:").integer(result.ierr).str());
  record_solve(result, preconditioner, summary);
  if (!finite_solution(wb.u_bnd(), wb.t_bnd(), result.err))
    fatal_stop(" input.dat: the boundary system gives a residual or a solution that is not a finite number"
               " (NaN or infinity); no results are written");
  OutsideBlockMemory memory{sys.op.bytes(), sys.bytes() - sys.op.bytes()};

  // 8. Velocities and tractions in element order.
  recover_solution(sys.layout, model, wb.elem_order(), wb.u_bnd(), wb.t_bnd());
  const std::vector<RigidMotion> motions = rigid_motions(dm.free_bodies.list, extra_solution(sys));
  add_rigid_velocities(model, dm.free_bodies.list, motions, wb.u_bnd());
  balance_free_body_loads(model, dm.free_bodies.list, wb.t_bnd());
  std::vector<ContourMotion> contour_motions;
  if (!dm.free_bodies.empty()) {
    contour_motions.assign(static_cast<std::size_t>(contours.count()), ContourMotion{});
    for (std::size_t k = 0; k < motions.size(); ++k)
      contour_motions[static_cast<std::size_t>(dm.free_bodies.list[k].contour - 1)] =
          ContourMotion{true, motions[k].u, motions[k].v, motions[k].omega};
    for (const RigidMotion& m : motions) {
      const double mv[3] = {m.u, m.v, m.omega};
      stop_unless_finite(mv, "velocities of the free bodies");
    }
  }
  const BoundarySolution solution{wb.u_bnd(), wb.t_bnd()};
  // The force is summed here (and written in step 11) so that an overflow is
  // known before any result is written.
  const auto [fx, fy] = body_force(model, solution.t);
  const double force[2] = {fx, fy};
  stop_unless_finite(force, "force components");
  const std::vector<ContourLoad> loads = contour_loads(contours, model, solution);
  for (const ContourLoad& f : loads) {
    const double load[3] = {f.fx, f.fy, f.torque};
    stop_unless_finite(load, "forces on the contours");
  }

  // 10. Element table and the force and torque of the fluid on every
  // contour, before the field points, so that a field point the arithmetic
  // cannot handle does not take the boundary solution with it.
  enter_phase("element table");
  write_element_table(files.boundary, solution);
  write_bodies_file(files.bodies, contours, loads, contour_motions);

  // 9. Field points (velocities and pressures) and the Tecplot file.
  const ElementResults elements = element_results(model, solution, contours.contour_of);
  if (nfield != 0) {
    enter_phase("field points");
    const bool direct = field_by_direct_summation(nelem, nfield);
    memory.field_evaluation = points.p.size() * sizeof(double) + field_values(direct, sys.op, solution, points);
    stop_at_non_finite_field_value(points, files.boundary, files.bodies);
    record_field(points, direct, summary);
    write_model_field_file(files.model_field, model, elements, points);
  }

  // The model and the field points as a VTK file, also when there are no field points.
  enter_phase("VTK file");
  write_vtk_file(files.vtk, model, elements, points);
  // The field once more as image data when the field points form a grid
  // (otherwise the file stays empty, and the run's end removes it).
  if (files.grid != nullptr) {
    const FieldLattice lattice = find_field_lattice(points.xy);
    if (lattice.found) write_field_grid_file(files.grid, lattice, points);
  }
  leave_phase();

  // 11. Force on the body.
  report_line_console_first(report, "");
  report_line_console_first(report, FreeLine().text(" Total force acting on the body is:").str());
  report_line_console_first(report, FreeLine().real(fx).real(fy).str());
  summary.force_x = fx;
  summary.force_y = fy;
  summary.loads = loads;
  summary.motions = contour_motions;
  return memory;
}

}  // namespace orm
