#include "app/entry.hpp"

#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/fatal.hpp"
#include "base/input_reader.hpp"
#include "base/interruption.hpp"
#include "base/number_format.hpp"
#include "base/output_files.hpp"
#include "base/progress.hpp"
#include "base/report.hpp"
#include "app/automatic_choices.hpp"
#include "app/report_lines.hpp"
#include "app/run_lock.hpp"
#include "app/worker_threads.hpp"
#include "app/solve_driver.hpp"
#include "tree/tree_capacities.hpp"
#include "model/frames.hpp"
#include "model/model_checks.hpp"
#include "model/geometry.hpp"
#include "model/model_records.hpp"
#include "model/periodic_cell.hpp"
#include "operator/expansion_tables.hpp"
#include "base/work_block.hpp"

namespace orm {

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// The largest resident set of the process so far (Linux reports kilobytes).
std::size_t peak_memory_bytes() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<std::size_t>(ru.ru_maxrss) * 1024;
}

namespace {

void reject(const char* file, const std::string& problem) { fatal_stop(std::string(" ") + file + ": " + problem); }

std::string found(int v) { return " (found " + std::to_string(v) + ")"; }

std::string found(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " (found %.6G)", v);
  return buf;
}

}  // namespace

void validate_run_parameters(const ControlParameters& cp, const ModelHeader& mh) {
  if (cp.maxel == 0)
    reject("input.cnd", "maxel must be at least 1, or negative for a leaf size chosen for the model" + found(cp.maxel));
  // Leaves start on level 2 (levels 0 and 1 are always split), so a tree of
  // fewer levels has no leaf for the operator and the preconditioner to act on.
  if (cp.nlevmx < 2) reject("input.cnd", "nlevmx must be at least 2" + found(cp.nlevmx));
  // Cell position codes ix + iy*2^l are 32-bit integers: level 15 is the deepest they can hold.
  if (cp.nlevmx > 15) reject("input.cnd", "nlevmx must be at most 15" + found(cp.nlevmx));
  if (cp.nexp < 0) reject("input.cnd", "nexp must not be negative" + found(cp.nexp));
  if (cp.nexpl < 1) reject("input.cnd", "nexpl must be at least 1" + found(cp.nexpl));
  if (std::max(cp.nexp, cp.nexpl) > max_expansion_terms)
    reject("input.cnd", "nexp and nexpl must be at most " + std::to_string(max_expansion_terms) +
                            found(std::max(cp.nexp, cp.nexpl)));
  if (cp.tol < 0.0) reject("input.cnd", "tol must not be negative" + found(cp.tol));
  if (cp.kdim < 0) reject("input.cnd", "kdim must not be negative" + found(cp.kdim));
  if (preconditioner_of_number(cp.precond) == nullptr)
    reject("input.cnd", "the preconditioner must be " + preconditioner_choices() + found(cp.precond));
  if (cp.nsteps < 0) reject("input.cnd", "nsteps must not be negative" + found(cp.nsteps));
  if (cp.nsteps > 0 && !(cp.dt > 0.0 && std::isfinite(cp.dt)))
    reject("input.cnd", "dt must be a positive number when nsteps > 0" + found(cp.dt));
  if (cp.nsteps > 0 && cp.every < 1) reject("input.cnd", "every must be at least 1" + found(cp.every));
  if (mh.nelem < 1) reject("input.dat", "nelem must be at least 1" + found(mh.nelem));
  // The unknowns are numbered 1 .. 2*nelem in 32-bit integers.
  if (mh.nelem > std::numeric_limits<int>::max() / 2)
    reject("input.dat", "nelem is too large for 32-bit DOF numbers" + found(mh.nelem));
  if (mh.nfield < 0) reject("input.dat", "nfield must not be negative" + found(mh.nfield));
  // Zero, negative or subnormal viscosity (the kernels divide by it).
  if (!(mh.visc >= std::numeric_limits<double>::min()))
    reject("input.dat", "visc must be a positive normal number" + found(mh.visc));
  if (mh.alpha == 0.0 && mh.beta == 0.0)
    reject("input.dat", "alpha and beta must not both be zero (the equation would vanish)");
}

void check_records_present(InputReader& dat, const ModelHeader& mh) {
  // Every group starts on a new line, so each record takes at least one line:
  // a heading and nelem node records, a heading and nelem element records,
  // and, with field points, a heading and nfield records. A record cannot
  // start on a blank line, so the records alone need as many lines with text.
  const long long records = 2LL * mh.nelem + (mh.nfield > 0 ? mh.nfield : 0LL);
  const long long needed = records + 2 + (mh.nfield > 0 ? 1 : 0);
  const LineCount have = dat.remaining_lines();
  const std::string head = " " + dat.name() + ": the file ends too early for nelem = " + std::to_string(mh.nelem) +
                           " and nfield = " + std::to_string(mh.nfield) + ": the records need at least ";
  const char* cause = "; likely cause: fewer records than declared, or a missing heading line (Nodes, Elements or"
                      " Field points)";
  if (have.lines < needed)
    fatal_stop(head + std::to_string(needed) + " more lines, the file has " + std::to_string(have.lines) + cause);
  if (have.text_lines < records)
    fatal_stop(head + std::to_string(records) + " more lines that are not blank, the file has " +
               std::to_string(have.text_lines) + "; likely cause: fewer records than declared");
}

ControlParameters read_control_parameters(InputReader& cnd) {
  ControlParameters cp;
  cnd.begin_group();
  cp.maxel = cnd.read_int("maxel");
  cp.nlevmx = cnd.read_int("nlevmx");
  cp.nexp = cnd.read_int("nexp");
  cp.nexpl = cnd.read_int("nexpl");
  cp.tol = cnd.read_real("tol");
  cnd.begin_group();
  cp.maxia = cnd.read_int("maxia");
  cp.ncellmx = cnd.read_int("ncellmx");
  cp.nleafmx = cnd.read_int("nleafmx");
  cp.kdim = cnd.read_int("kdim");
  cp.nwksz = cnd.read_int("nwksz");
  if (cnd.begin_optional_group()) {
    std::string item = "preconditioner (";
    for (const PreconditionerKindEntry& k : preconditioner_kinds)
      item += (k.number == 0 ? "" : ", ") + std::to_string(k.number) + " " + k.name;
    cp.precond = cnd.read_int((item + ")").c_str());
    if (cnd.begin_optional_group()) {
      cp.nsteps = cnd.read_int("nsteps (time steps of the free bodies)");
      cp.dt = cnd.read_real("dt (the length of a time step)");
      cp.every = cnd.read_int("every (steps between rows of the trajectory)");
    }
  }
  return cp;
}

ModelHeader read_model_header(InputReader& dat) {
  ModelHeader mh;
  mh.title = dat.read_title();
  dat.begin_group();
  mh.nelem = dat.read_int("nelem");
  mh.nfield = dat.read_int("nfield");
  mh.visc = dat.read_real("visc");
  dat.begin_group();
  mh.alpha = dat.read_real("alpha");
  mh.beta = dat.read_real("beta");
  return mh;
}

RunSetup prepare_run(InputReader& cnd, InputReader& dat, const Report& report) {
  RunSetup rs;
  // 4. Control parameters.
  rs.cp = read_control_parameters(cnd);
  resolve_automatic_orders(rs.cp);

  // 5. Head of the model file.
  rs.mh = read_model_header(dat);

  // 6. Parameter echo, file first.
  const ControlParameters& cp = rs.cp;
  const ModelHeader& mh = rs.mh;
  report_line(report, mh.title);
  report_line(report, "");
  for (const std::string& line : parameter_lines(cp, mh)) report_line(report, line);
  report_line(report, "");

  validate_run_parameters(rs.cp, rs.mh);
  check_records_present(dat, rs.mh);
  // The capacities given as 0 or negative are settled from the model's tree
  // once its records are read; the capacities given must already allow a
  // block within range.
  check_smallest_block(rs.cp, rs.mh);
  return rs;
}

namespace {

// Warnings go to standard error (and to the summary), never into the report
// files; a run without a console (the fuzz entry) shows none.
void show_warnings(const Report& report, const std::vector<std::string>& warnings) {
  if (report.console == nullptr) return;
  for (const std::string& w : warnings) write_to_progress_stream(w);
}

}  // namespace

RunMemory execute_run(const RunSetup& rs, InputReader& dat, const DriverFiles& files, RunSummary& summary) {
  // The model records into plain arrays, with their geometry.
  enter_phase("reading");
  ModelRecords records = read_model_records(dat, rs.mh.nelem, rs.mh.nfield);
  return execute_model(rs, std::move(records), dat.name(), files, summary).memory;
}

RunOutcome execute_model(const RunSetup& rs, ModelRecords records, const std::string& source, const DriverFiles& files,
                         RunSummary& summary, std::vector<TrajectoryRow>* trajectory) {
  const ModelHeader& mh = rs.mh;
  summary.title = mh.title;
  summary.nelem = mh.nelem;
  summary.nfield = mh.nfield;
  // The elements' frames from the Normal-tangential ranges (a bad range stops here).
  records.frames = element_frames(records.sections.normal_tangential, mh.nelem, source);
  RunMemory memory;
  memory.model_records = records.bytes();

  // The checks of the model: its contours, their orientation, the field
  // points; a wrong orientation stops the run here.
  // A periodic cell: the model placed in the plane (end shifts for the
  // walls across the cell) and checked on the cell.
  std::vector<double> end_shift;
  const bool periodic = !records.sections.periodic.empty();
  const PeriodicCell cell = periodic ? periodic_cell_of(records.sections.periodic.front(), source) : PeriodicCell{};
  ModelView records_view = records.view();
  if (periodic) {
    end_shift = place_periodic_model(records_view, cell);
    records_view.end_shift = end_shift;
    records.square = compute_element_geometry(records_view, source);
  }
  enter_phase("checks");
  ModelCheck check = periodic ? check_periodic_model(records_view, cell, records.field_xy, mh.beta, source)
                              : check_model(records.view(), records.field_xy, mh.beta, source);
  check.warnings.insert(check.warnings.begin(), records.sections.warnings.begin(), records.sections.warnings.end());
  show_warnings(files.report, check.warnings);
  if (!check.error.empty()) fatal_stop(check.error);
  summary.warnings = check.warnings;
  summary.contours = check.contours.list;
  summary.field_points_outside_fluid =
      static_cast<int>(std::count(check.inside_fluid.begin(), check.inside_fluid.end(), 0));
  const FreeBodies free_bodies = check_free_bodies(records.view(), check.contours,
                                                   records.sections.free_bodies, mh.alpha, source);
  if (!free_bodies.empty() && preconditioner_of_number(rs.cp.precond)->kind != PreconditionerKind::multilevel)
    fatal_stop(" input.cnd: free bodies need the default preconditioner: give 2 in the third group or leave it out");
  check_net_external_force(records.view(), free_bodies, check.contours, check.nesting, periodic ? &cell : nullptr,
                           source);
  if (rs.cp.nsteps > 0 && free_bodies.empty())
    fatal_stop(" input.cnd: " + std::to_string(rs.cp.nsteps) + " time steps are asked for, but input.dat has no "
               "free bodies to move (a \"Free bodies\" section after the field points); remove the fourth group");

  // 7-8. The capacities from the model's tree, and the derived sizes.
  enter_phase("tree size");
  ControlParameters cp = rs.cp;
  if (automatic_leaf_size(cp.maxel)) cp.maxel = choose_leaf_size(cp, records, mh.beta, check.contours, files.report);
  cp = capacities_for_model(cp, records, files.report, rs.cp.nsteps > 0);
  const DerivedSizes ds = derive_sizes(cp, mh.nelem);
  leave_phase();

  // 9. The field points: their positions and fluid flags, room for their values.
  FieldPoints points = field_points_at(std::move(records.field_xy));
  memory.contours = check.contours.bytes() + check.inside_fluid.size();
  points.inside_fluid = std::move(check.inside_fluid);

  // Tables the expansions read inside parallel regions, built before them.
  prepare_expansion_tables();

  // 10-13. The block: layout, its size, allocation and the sixteen scalar
  // copies; the model copied in and its records freed.
  RunBlock rb = make_run_block(cp, mh, ds, files.report);
  copy_model_records(records, model_view(rb.wb));
  store_square(rb.wb, records.square);
  const std::vector<std::uint8_t> frames = std::move(records.frames);
  records = ModelRecords{};

  // 14. The computation.
  memory.block = static_cast<std::size_t>(rb.storage.ncells) * sizeof(Cell);
  memory.field_points = (points.xy.size() + points.uv.size()) * sizeof(double);
  const TimeStepping stepping{cp.nsteps, cp.dt, cp.every};
  memory.system = solve_driver(rb.wb,
                               DriverModel{check, free_bodies, preconditioner_of_number(cp.precond)->kind, stepping,
                                           trajectory, frames, periodic ? &cell : nullptr, end_shift},
                               points, files, summary);
  return RunOutcome{memory, std::move(rb), std::move(points)};
}

std::string peak_memory_line(std::size_t peak_bytes, const RunMemory& memory) {
  const auto mb = [](std::size_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
    return std::string(buf);
  };
  return " Peak memory of the run " + mb(peak_bytes) + " MB: work block " + mb(memory.block) +
         " MB; outside it the operator's lists and near-field store " + mb(memory.system.operator_plan) +
         " MB, the preconditioner's coarse data " + mb(memory.system.preconditioner) + " MB, field points " +
         mb(memory.field_points) + " MB, their evaluation " + mb(memory.system.field_evaluation) + " MB";
}

// The summary's memory and run figures.
void record_run(const RunMemory& memory, std::size_t peak, double cpu, double wall, RunSummary& summary) {
  summary.work_block_bytes = memory.block;
  summary.operator_plan_bytes = memory.system.operator_plan;
  summary.preconditioner_bytes = memory.system.preconditioner;
  summary.model_records_bytes = memory.model_records;
  summary.contour_bytes = memory.contours;
  summary.field_point_bytes = memory.field_points;
  summary.threads = omp_get_max_threads();
  summary.phases = phase_times();
  summary.cpu_seconds = cpu;
  summary.wall_seconds = wall;
  summary.peak_memory_bytes = peak;
}

int run_program() {
  // 1. Start readings of the two clocks.
  const double cpu0 = cpu_seconds();
  const auto wall0 = std::chrono::steady_clock::now();
  // Console lines reach a file or a pipe as they are written; the progress
  // of long phases goes to standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  enable_progress(program_progress_settings());

  // 2. The folder to this run alone (a commit that a killed run left half
  // done completed first), then the files, in order; the data files under
  // temporary names until the run ends normally. Ctrl-C and SIGTERM remove
  // them and the lock.
  stop_on_interruption();
  hold_run_folder_lock();
  complete_interrupted_commit();
  start_worker_threads();
  InputReader cnd("input.cnd");
  InputReader dat("input.dat");
  Report report;
  report.file = open_output_file("output.dat");
  std::FILE* boundary_file = open_data_file("output_boundary.plt");
  std::FILE* model_field_file = open_data_file("output_model_field.plt");
  // The same model and field data for ParaView, VisIt and VTK (written at the end).
  std::FILE* vtk_file = open_data_file("output_model_field.vtu");
  // The field on a lattice as image data, kept only when the field points form one.
  std::FILE* grid_file = open_data_file("output_field_grid.vti");
  // The force and torque on every contour.
  std::FILE* bodies_file = open_data_file("output_bodies.csv");

  // 3. Banner and an empty line, console first.
  for (const std::string& line : banner_lines()) report_line_console_first(report, line);
  report_line_console_first(report, "");

  // 4-14. Parameters, model, layout, block and the computation.
  RunSummary summary;
  const RunSetup rs = prepare_run(cnd, dat, report);
  // A stepped run's trajectory and ParaView series; a run without steps
  // leaves none of an earlier run's.
  const bool stepped = rs.cp.nsteps > 0;
  DriverFiles files{report, boundary_file, model_field_file, vtk_file, grid_file, bodies_file, nullptr, nullptr, {}};
  if (stepped) {
    files.trajectory = open_data_file("output_trajectory.csv");
    files.steps = open_data_file("output_steps.pvd");
    files.steps_folder = open_data_folder("output_steps");
  } else {
    remove_at_commit("output_trajectory.csv");
    remove_at_commit("output_steps.pvd");
    remove_folder_at_commit("output_steps");
  }
  // The summary of the run for scripts, written after the timing and
  // opened last of the data files, so that it takes its name last.
  std::FILE* summary_file = open_data_file("output_summary.json");
  const RunMemory memory = execute_run(rs, dat, files, summary);
  // The data files are complete: closing them here lets a failed final
  // flush stop the run before the timing line claims a normal end. The
  // summary follows the timing; then all of them take their names in one
  // commit, replacing an earlier run's.
  disable_progress();
  finish_data_file(bodies_file);
  finish_data_file_unless_empty(grid_file);
  finish_data_file(vtk_file);
  finish_data_file(model_field_file);
  finish_data_file(boundary_file);
  if (stepped) {
    finish_data_file(files.trajectory);
    finish_data_file(files.steps);
    finish_data_folder("output_steps");
  }

  // 15. Timing.
  const double cpu = cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  report_line(report, "");
  report_line(report, timing_line(cpu, wall));
  const std::size_t peak = peak_memory_bytes();
  console_line(report, peak_memory_line(peak, memory));
  record_run(memory, peak, cpu, wall, summary);
  put_line(summary_file, summary_json(summary));
  finish_data_file(summary_file);
  commit_data_files();
  note_results_written();

  // 16. Normal end.
  close_output_file(report.file);
  flush_console();
  return 0;
}

}  // namespace orm
