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
#include "app/time_stepping.hpp"
#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/output_files.hpp"
#include "base/progress.hpp"
#include "base/shortest_number.hpp"
#include "field/element_results.hpp"
#include "field/fast_field.hpp"
#include "field/periodic_field.hpp"
#include "field/field_velocities.hpp"
#include "model/fluid_side.hpp"
#include "model/geometry.hpp"
#include "model/model_checks.hpp"
#include "model/periodic_cell.hpp"
#include "model/recovery.hpp"
#include "output/bodies_file.hpp"
#include "output/element_table.hpp"
#include "output/field_grid.hpp"
#include "output/model_field_file.hpp"
#include "output/vtk_file.hpp"
#include "solver/boundary_system.hpp"
#include "solver/periodic_solve.hpp"
#include "tree/quadtree.hpp"
#include "tree/tree_size.hpp"

namespace orm {

namespace {

// The model in the block with its frames and a periodic cell's end shifts.
ModelView driver_model_view(const WorkBlock& wb, const DriverModel& dm) {
  ModelView model = model_view(wb);
  model.frames = dm.frames;
  model.end_shift = dm.end_shift;
  return model;
}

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

void record_periodic(const PeriodicCell& cell, const PeriodicResult& r, RunSummary& summary) {
  RunSummary::Periodic& p = summary.periodic;
  p.on = true;
  p.lx = cell.lx;
  p.ly = cell.ly;
  p.gx = r.pressure_gradient.real();
  p.gy = r.pressure_gradient.imag();
  p.mean_u = r.mean_velocity.real();
  p.mean_v = r.mean_velocity.imag();
  p.flow_rate = r.flow_rate;
  p.has_permeability = r.has_permeability;
  std::copy(std::begin(r.permeability), std::end(r.permeability), std::begin(p.permeability));
  for (const GmresResult& s : r.solves) p.iterations.push_back(s.iter);
}

// The ParaView series of a stepped run: one VTK file of the boundary and
// the field points per saved step, listed with their times.
struct StepSeries {
  const DriverFiles& files;
  const ModelView& model;
  FieldPoints& points;
  std::vector<std::pair<double, std::string>> saved;   // time, file name
};

std::string step_file_name(int step) {
  char name[64];
  std::snprintf(name, sizeof name, "step_%06d.vtu", step);
  return name;
}

// The VTK file of a saved step in the steps' folder (its field points
// evaluated for it), listed for the series.
void write_step_file(StepSeries& s, int step, double time, const BoundarySystem& sys, const BoundarySolution& solution,
                     const Contours& contours) {
  const std::string name = step_file_name(step);
  std::FILE* out = open_folder_data_file(s.files.steps_folder, name);
  if (s.points.count() > 0) field_values(field_by_direct_summation(s.model.nelem, s.points.count()), sys.op, solution, s.points);
  write_vtk_file(out, s.model, element_results(s.model, sys.op.v.eq.visc, solution, contours.contour_of), s.points);
  close_output_file(out);
  s.saved.push_back({time, "output_steps/" + name});
}

void finish_step_series(const StepSeries& s) {
  std::string t = "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
                  "  <Collection>\n";
  for (const auto& [time, name] : s.saved)
    t += "    <DataSet timestep=\"" + shortest_number(time) + "\" part=\"0\" file=\"" + name + "\"/>\n";
  t += "  </Collection>\n</VTKFile>";
  put_line(s.files.steps, t);
}

// Bodies that come too close: the trajectory and the steps so far take
// their names (the other data files, still being written, and an earlier
// run's of their names go, in the one commit), and the run stops naming the
// pair and the time.
[[noreturn]] void stop_for_touching_bodies(const Approach& a, const MovingBodies& mb, const FreeBodies& fb,
                                           const StepSeries& s) {
  if (s.files.trajectory != nullptr) {
    finish_step_series(s);
    finish_data_file(s.files.trajectory);
    finish_data_file(s.files.steps);
    finish_data_folder("output_steps");
    commit_data_files();
  }
  const std::string other = fb.body_of_contour[static_cast<std::size_t>(a.other_contour - 1)] > 0
                                ? "free body " + std::to_string(fb.body_of_contour[static_cast<std::size_t>(a.other_contour - 1)])
                                : "contour " + std::to_string(a.other_contour);
  fatal_stop(" input.dat: at time " + shortest_number(mb.time) + " free body " + std::to_string(a.body) + " (contour " +
             std::to_string(fb.list[static_cast<std::size_t>(a.body - 1)].contour) + ") came within " +
             shortest_number(a.gap) + " of " + other +
             ", closer than the elements resolve (a quarter of their length), in spite of the contact force; the "
             "trajectory so far is in output_trajectory.csv: give a smaller dt, finer elements, or bodies further "
             "apart");
}

// A moved geometry's quadtree within the capacities the block was laid out
// with.
void check_step_capacities(const WorkBlock& wb, double time) {
  const TreeSize need = measure_quadtree(wb.elem_mid(), wb.nelem(), square_of(wb), wb.maxel(), wb.nlevmx());
  const auto stop = [&](const char* name, long long needed, int capacity) {
    fatal_stop(" input.dat: at time " + shortest_number(time) + " the moved bodies' quadtree needs " +
               std::to_string(needed) + " for " + name + ", beyond the " + std::to_string(capacity) +
               " the run was laid out with; give " + name + " >= " + std::to_string(2 * needed) + " in input.cnd");
  };
  if (need.cells > wb.ncellmx()) stop("ncellmx", need.cells, wb.ncellmx());
  if (need.leaves > wb.nleafmx()) stop("nleafmx", need.leaves, wb.nleafmx());
  if (need.block_reals > wb.nwksz()) stop("nwksz", need.block_reals, wb.nwksz());
}

// One solve of the geometry now in the block: its quadtree, the boundary
// system, GMRES (from `initial` when given) and the velocities and
// tractions in element order, with the free bodies' motions.
struct GeometrySolve {
  BoundarySystem sys;
  GmresResult result;
  std::vector<RigidMotion> motions;
  PeriodicResult periodic;   // a periodic cell's figures
};

GeometrySolve solve_geometry(const WorkBlock& wb, const DriverModel& dm, const FreeBodies& bodies,
                             const NullModes& modes, const Report& report, std::span<const double> initial) {
  const ModelView model = driver_model_view(wb, dm);
  enter_phase("tree");
  TreeView tree = tree_view(wb);
  build_quadtree(model, tree_capacities(wb), tree, wb.leaf_table(), report);
  wb.nlevel() = tree.nlevel;

  // The boundary system: the operator's plan (roles, interaction lists,
  // near-field store), the leaf blocks and the preconditioner.
  SystemOptions options;
  options.preconditioner = dm.preconditioner;
  options.contour_of = dm.check.contours.contour_of;
  options.frames = dm.frames;
  options.null_modes = &modes;
  options.free_bodies = bodies.list;
  options.periodic = dm.periodic;
  options.end_shift = dm.end_shift;
  GeometrySolve g{build_boundary_system(wb, options), {}, {}, {}};

  // Right-hand side, the solve and its error indicator.
  console_line(report, FreeLine().text("Call Equation Solver GMRES ...").str());
  SolveOptions so = run_solve_options(g.sys, report);
  so.initial = initial;
  if (dm.periodic != nullptr) {
    // A periodic cell's solves with the same plan; the worst stands for them.
    g.periodic = solve_periodic(g.sys, *dm.periodic, bodies.list, so);
    g.result = g.periodic.solves.front();
    for (const GmresResult& r : g.periodic.solves)
      if (r.ierr != 0 || r.iter > g.result.iter) g.result = r;
  } else {
    g.result = solve(g.sys, so);
  }
  leave_phase();
  report_line(report, FreeLine().text(" Error indicator from GMRES:").integer(g.result.ierr).str());
  if (!finite_solution(wb.u_bnd(), wb.t_bnd(), g.result.err))
    fatal_stop(" input.dat: the boundary system gives a residual or a solution that is not a finite number"
               " (NaN or infinity); no results are written");

  // Velocities and tractions in element order, the free bodies moving
  // rigidly with their slip velocities.
  recover_solution(g.sys.layout, model, wb.elem_order(), wb.u_bnd(), wb.t_bnd());
  if (dm.periodic != nullptr) finish_periodic_recovery(model, *dm.periodic, wb.visc(), wb.u_bnd(), wb.t_bnd());
  g.motions = rigid_motions(bodies.list, extra_solution(g.sys));
  for (const RigidMotion& m : g.motions) {
    const double mv[3] = {m.u, m.v, m.omega};
    stop_unless_finite(mv, "velocities of the free bodies");
  }
  add_rigid_velocities(model, bodies.list, g.motions, wb.u_bnd());
  balance_free_body_loads(model, bodies.list, wb.t_bnd());
  return g;
}

// The unknowns of a solve in tree order from a solution in element order
// (the traction where the velocity is prescribed, else the velocity; in an
// element's frame for one in its frame) and the rigid motions: the initial
// guess of the next step's solve.
std::vector<double> initial_guess(const WorkBlock& wb, const DriverModel& dm, std::span<const double> u,
                                  std::span<const double> t, std::span<const RigidMotion> motions,
                                  const FreeBodies& bodies) {
  const ModelView model = driver_model_view(wb, dm);
  std::vector<double> x(2 * static_cast<std::size_t>(model.nelem) + 3 * motions.size());
  for (int p = 1; p <= model.nelem; ++p) {
    const int e = wb.elem_order()[p - 1];
    cplx ue = pair_at(u, e), te = pair_at(t, e);
    if (model.in_frame(e)) {
      ue = global_to_frame(ue, model.normal(e));
      te = global_to_frame(te, model.normal(e));
    }
    x_of(x, p) = model.type_x(e) == 1.0 ? te.real() : ue.real();
    y_of(x, p) = model.type_y(e) == 1.0 ? te.imag() : ue.imag();
  }
  const std::size_t n = 2 * static_cast<std::size_t>(model.nelem);
  for (std::size_t k = 0; k < motions.size(); ++k) {
    x[n + 3 * k] = motions[k].u;
    x[n + 3 * k + 1] = motions[k].v;
    x[n + 3 * k + 2] = motions[k].omega * bodies.list[k].radius;
  }
  return x;
}

// The free bodies stepped in time (time_stepping.hpp): every step moves the
// bodies, rebuilds the geometry and solves it again from the last solution;
// the trajectory's rows and a VTK file of the boundary every `every` steps
// and at the last. Returns the last step's solve.
GeometrySolve step_in_time(const WorkBlock& wb, const DriverModel& dm, const NullModes& modes, FieldPoints& points,
                           const DriverFiles& files, GeometrySolve first, RunSummary& summary) {
  const ModelView model = driver_model_view(wb, dm);
  const TimeStepping& ts = dm.stepping;
  const Report silent{nullptr, nullptr};
  MovingBodies mb = start_moving_bodies(model, dm.free_bodies, dm.periodic);
  summary.periodic.has_window = dm.periodic != nullptr;
  summary.periodic.window_x = mb.window.real();
  summary.periodic.window_y = mb.window.imag();
  record_motions(mb, first.motions, wb.visc());
  FreeBodies bodies = dm.free_bodies;
  GeometrySolve g = std::move(first);
  StepSeries series{files, model, points, {}};
  put_line(files.trajectory, trajectory_header());
  const auto save = [&](int step) {
    const std::vector<TrajectoryRow> rows = trajectory_rows(step, mb, bodies);
    if (dm.trajectory != nullptr) dm.trajectory->insert(dm.trajectory->end(), rows.begin(), rows.end());
    if (files.trajectory == nullptr) return;
    std::fputs(trajectory_lines(rows).c_str(), files.trajectory);
    write_step_file(series, step, mb.time, g.sys, BoundarySolution{wb.u_bnd(), wb.t_bnd()}, dm.check.contours);
  };
  save(0);
  long long solves = 0, iterations = 0, unconverged = 0;
  for (int n = 1; n <= ts.nsteps; ++n) {
    const double target = n * ts.dt;
    while (mb.time < target - 1e-9 * ts.dt) {
      const std::vector<Approach> before = close_approaches(model, dm.check.contours, bodies, mb);
      const double h = std::min(target - mb.time, safe_step(mb, before, bodies, std::min(ts.dt, target - mb.time)));
      const std::vector<double> guess = initial_guess(wb, dm, wb.u_bnd(), wb.t_bnd(), g.motions, bodies);
      advance_bodies(mb, h);
      // The steps' times are whole multiples of dt, not sums of them.
      if (!(mb.time < target - 1e-9 * ts.dt)) mb.time = target;
      place_bodies(mb, model);
      store_square(wb, compute_element_geometry(model, "input.dat"));
      const std::vector<Approach> now = close_approaches(model, dm.check.contours, bodies, mb);
      if (const Approach* a = touching(mb, now)) stop_for_touching_bodies(*a, mb, bodies, series);
      apply_contact_forces(model, mb, now, dm.free_bodies, bodies);
      for (std::size_t k = 0; k < bodies.list.size(); ++k) bodies.list[k].centre = mb.bodies[k].centre;
      check_step_capacities(wb, mb.time);
      g = solve_geometry(wb, dm, bodies, modes, silent, guess);
      record_motions(mb, g.motions, wb.visc());
      ++solves;
      iterations += g.result.iter;
      if (g.result.ierr != 0) ++unconverged;
      if (files.report.console != nullptr)
        write_to_progress_stream(" step " + std::to_string(n) + " of " + std::to_string(ts.nsteps) + ", time " +
                                 shortest_number(mb.time) + ": " + std::to_string(g.result.iter) + " iterations" +
                                 (g.result.ierr != 0 ? " (error indicator " + std::to_string(g.result.ierr) + ")" : ""));
    }
    if (n % ts.every == 0 || n == ts.nsteps) save(n);
  }
  finish_step_series(series);
  report_line(files.report, FreeLine().text(" Time steps:").integer(ts.nsteps).text("solves:").integer(static_cast<int>(solves))
                                .text("iterations:").integer(static_cast<int>(iterations)).text("time:").real(mb.time).str());
  if (unconverged > 0) {
    const std::string w = " input.dat: warning: " + std::to_string(unconverged) + " of the " + std::to_string(solves) +
                          " solves of the time steps did not reach tol (their error indicators are on the progress "
                          "lines); the trajectory follows their last iterates; raise kdim or give a smaller dt";
    write_to_progress_stream(w);
    summary.warnings.push_back(w);
  }
  summary.steps = ts.nsteps;
  summary.step_solves = static_cast<int>(solves);
  summary.step_iterations = iterations;
  summary.end_time = mb.time;
  return g;
}

// Step 10's files: the element table and the force and torque of the fluid
// on every contour.
void write_boundary_files(const DriverFiles& files, const BoundarySolution& solution, const Contours& contours,
                          std::span<const ContourLoad> loads, std::span<const ContourMotion> motions) {
  write_element_table(files.boundary, solution);
  write_bodies_file(files.bodies, contours, loads, motions);
}

// The model and the field points as a VTK file, also when there are no
// field points; the field once more as image data when the field points
// form a grid (otherwise the file stays empty, and the run's end removes it).
void write_vtk_files(const DriverFiles& files, const ModelView& model, const ElementResults& elements,
                     const FieldPoints& points) {
  write_vtk_file(files.vtk, model, elements, points);
  if (files.grid != nullptr) {
    const FieldLattice lattice = find_field_lattice(points.xy);
    if (lattice.found) write_field_grid_file(files.grid, lattice, points);
  }
}

}  // namespace

OutsideBlockMemory solve_driver(const WorkBlock& wb, const DriverModel& dm, FieldPoints& points,
                                const DriverFiles& files, RunSummary& summary) {
  const Report& report = files.report;
  const PreconditionerKind preconditioner = dm.preconditioner;
  const int nelem = wb.nelem(), nfield = points.count();
  const ModelView model = driver_model_view(wb, dm);
  NullModes modes = find_null_modes(model, dm.check.contours, dm.check.nesting, wb.beta());
  if (dm.periodic != nullptr) add_channel_null_mode(model, *dm.periodic, modes);

  // The model's geometry is in the block: its tree, the boundary system and
  // the solve; with time steps the bodies then move and the last step's
  // solve is the one written.
  GeometrySolve g = solve_geometry(wb, dm, dm.free_bodies, modes, report, {});
  record_tree(wb, summary);
  if (dm.stepping.on()) g = step_in_time(wb, dm, modes, points, files, std::move(g), summary);
  record_solve(g.result, preconditioner, summary);
  warn_unless_converged(g.result, wb, report, summary);
  if (dm.periodic != nullptr) record_periodic(*dm.periodic, g.periodic, summary);
  const BoundarySystem& sys = g.sys;
  OutsideBlockMemory memory{sys.op.bytes(), sys.bytes() - sys.op.bytes()};

  // The contours where the bodies are now (moved ones: their centroids).
  Contours contours = dm.check.contours;
  if (dm.stepping.on()) {
    // The bodies have moved over the field points: which lie in the fluid
    // now, with the contours' nesting (or the cell's images) where they are.
    if (dm.periodic != nullptr) {
      ModelCheck now = check_periodic_model(model, *dm.periodic, points.xy, wb.beta(), "input.dat");
      contours = std::move(now.contours);
      points.inside_fluid = std::move(now.inside_fluid);
    } else {
      contours = find_contours(model);
      const CrossingRows rows = crossing_rows(model, contours);
      const Nesting nesting = contour_nesting(rows, model, contours);
      points.inside_fluid = field_points_in_fluid(rows, model, contours, fluid_winding(contours, nesting), points.xy);
    }
    summary.contours = contours.list;
    summary.field_points_outside_fluid =
        static_cast<int>(std::count(points.inside_fluid.begin(), points.inside_fluid.end(), 0));
  }
  std::vector<ContourMotion> contour_motions;
  if (!dm.free_bodies.empty()) {
    contour_motions.assign(static_cast<std::size_t>(contours.count()), ContourMotion{});
    for (std::size_t k = 0; k < g.motions.size(); ++k)
      contour_motions[static_cast<std::size_t>(dm.free_bodies.list[k].contour - 1)] =
          ContourMotion{true, g.motions[k].u, g.motions[k].v, g.motions[k].omega};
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
  const bool writing = files.boundary != nullptr;
  if (writing) {
    enter_phase("element table");
    write_boundary_files(files, solution, contours, loads, contour_motions);
  }

  // 9. Field points (velocities and pressures) and the Tecplot file.
  const ElementResults elements =
      writing ? element_results(model, wb.visc(), solution, contours.contour_of) : ElementResults{};
  if (nfield != 0) {
    enter_phase("field points");
    const bool direct = field_by_direct_summation(nelem, nfield);
    memory.field_evaluation =
        (points.p.size() + points.w.size()) * sizeof(double) +
        (dm.periodic != nullptr
             ? periodic_field_values(direct, sys.op, *dm.periodic, g.periodic.mean_flow, solution, points)
             : field_values(direct, sys.op, solution, points));
    stop_at_non_finite_field_value(points, files.boundary, files.bodies);
    record_field(points, direct, summary);
    if (writing) write_model_field_file(files.model_field, model, elements, points);
  }

  if (writing) {
    enter_phase("VTK file");
    write_vtk_files(files, model, elements, points);
  }
  leave_phase();

  // 11. Force on the body.
  report_line_console_first(report, "");
  report_line_console_first(report, FreeLine().text(" Total force acting on the body is:").str());
  report_line_console_first(report, FreeLine().real(fx).real(fy).str());
  // The line above sums elements 601 on, a whole body only in models laid
  // out for it; the console says once where every body's force is.
  console_line(report, " (the force and torque on every contour are in output_bodies.csv)");
  summary.force_x = fx;
  summary.force_y = fy;
  summary.loads = loads;
  summary.motions = contour_motions;
  return memory;
}

}  // namespace orm
