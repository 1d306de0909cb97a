#include "python/memory_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>

#include "app/automatic_choices.hpp"
#include "app/entry.hpp"
#include "app/run_lock.hpp"
#include "app/worker_threads.hpp"
#include "base/fatal.hpp"
#include "base/input_reader.hpp"
#include "base/output_files.hpp"
#include "base/progress.hpp"
#include "base/report.hpp"
#include "model/geometry.hpp"
#include "tree/tree_capacities.hpp"

namespace orm {

namespace {

// A fatal stop while a call of this file runs: the stop's line travels up as
// this exception instead of ending the process. Every stop is raised on the
// thread that runs the call, outside any parallel region (those note a
// failure and stop after the region, base/region_failure.hpp), and the
// frames it passes hold their storage in owning objects (the block, the
// boundary system, the records, vectors), so unwinding frees them all.
struct ProgramStop {
  std::string line;
};

[[noreturn]] void throw_program_stop(std::string_view line) { throw ProgramStop{std::string(line)}; }

// The handler for the duration of one call; the default afterwards.
struct StopsRaised {
  StopsRaised() { set_fatal_handler(throw_program_stop); }
  ~StopsRaised() { set_fatal_handler(nullptr); }
  StopsRaised(const StopsRaised&) = delete;
  StopsRaised& operator=(const StopsRaised&) = delete;
};

// The program's memory message, as its own stop writes it.
std::string memory_exhausted_line() {
  std::string line;
  try {
    memory_exhausted_stop();
  } catch (const ProgramStop& s) {
    line = s.line;
  }
  return line;
}

// Runs `body` with stops raised; returns the stop's line, empty when it
// ended normally.
template <class Body>
std::string line_of_stop(Body&& body) {
  const StopsRaised raised;
  try {
    body();
  } catch (const ProgramStop& s) {
    return s.line;
  } catch (const std::bad_alloc&) {
    return memory_exhausted_line();
  }
  return {};
}

// The phases are timed for the summary, and none is ever shown.
ProgressSettings timing_only() {
  ProgressSettings p;
  p.threshold_seconds = 1e9;
  return p;
}

std::string found(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " (found %.6G)", v);
  return buf;
}

// The checks the reader makes of every number it reads, for numbers that
// come from arrays: finite, and coordinates within the model sizes the
// kernels carry (model/geometry.hpp).
void check_coordinates(std::span<const double> xy, const char* what, const std::string& source) {
  for (std::size_t i = 0; i < xy.size(); ++i)
    if (!(std::fabs(xy[i]) <= largest_model_coordinate))
      fatal_stop(" " + source + ": " + (i % 2 == 0 ? "x of " : "y of ") + what + " " + std::to_string(i / 2 + 1) +
                 " is beyond the supported model size" + found(xy[i]) + ": " + model_size_remedy);
}

void check_array_numbers(const MemoryModel& m) {
  check_coordinates(m.records.node_xy, "node", m.source);
  check_coordinates(m.records.field_xy, "field point", m.source);
  static const char* const bc_names[] = {"type x", "type y", "value x", "value y"};
  const std::vector<double>& bc = m.records.elem_bc;
  for (std::size_t i = 0; i < bc.size(); ++i)
    if (!std::isfinite(bc[i]))
      fatal_stop(" " + m.source + ": " + bc_names[i % 4] + " of element " + std::to_string(i / 4 + 1) +
                 " must be a finite number" + found(bc[i]));
  for (const auto& [name, v] : {std::pair{"visc", m.mh.visc}, {"alpha", m.mh.alpha}, {"beta", m.mh.beta}})
    if (!std::isfinite(v)) fatal_stop(" " + m.source + ": " + name + " must be a finite number" + found(v));
  for (std::size_t k = 0; k < m.records.sections.free_bodies.size(); ++k) {
    const FreeBodyRecord& b = m.records.sections.free_bodies[k];
    if (!std::isfinite(b.fx) || !std::isfinite(b.fy) || !std::isfinite(b.torque))
      fatal_stop(" " + m.source + ": the force and torque of free body " + std::to_string(k + 1) +
                 " must be finite numbers");
  }
}

// The results the outcome holds, copied out of the block once (the field
// points' arrays are moved).
void take_results(RunOutcome& run, MemoryResults& out) {
  const WorkBlock& wb = run.block.wb;
  out.velocity.assign(wb.u_bnd().begin(), wb.u_bnd().end());
  out.traction.assign(wb.t_bnd().begin(), wb.t_bnd().end());
  if (!out.trajectory.empty()) out.nodes.assign(wb.node_xy().begin(), wb.node_xy().end());
  out.field_velocity = std::move(run.points.uv);
  out.field_pressure = std::move(run.points.p);
  out.field_vorticity = std::move(run.points.w);
  out.field_inside = std::move(run.points.inside_fluid);
}

// The handlers of SIGINT and SIGTERM as they were (the interpreter's), back
// when the object goes: the program installs its own for its run.
struct InterruptionHandlersKept {
  struct sigaction interrupt {}, terminate {};
  InterruptionHandlersKept() {
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGTERM, nullptr, &terminate);
  }
  ~InterruptionHandlersKept() {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGTERM, &terminate, nullptr);
  }
  InterruptionHandlersKept(const InterruptionHandlersKept&) = delete;
  InterruptionHandlersKept& operator=(const InterruptionHandlersKept&) = delete;
};

}  // namespace

MemoryResults run_in_memory(MemoryModel m) {
  MemoryResults out;
  const double cpu0 = cpu_seconds();
  const auto wall0 = std::chrono::steady_clock::now();
  enable_progress(timing_only());
  out.error = line_of_stop([&] {
    start_worker_threads();
    // As prepare_run: the automatic orders, then the values and the
    // smallest block; as the reader: the numbers and the geometry.
    RunSetup rs{m.cp, m.mh};
    resolve_automatic_orders(rs.cp);
    validate_run_parameters(rs.cp, rs.mh);
    check_smallest_block(rs.cp, rs.mh);
    enter_phase("reading");
    check_array_numbers(m);
    m.records.square = compute_element_geometry(m.records.view(), m.source);
    const Report silent{nullptr, nullptr};
    const DriverFiles none{.report = silent, .boundary = nullptr, .model_field = nullptr, .vtk = nullptr, .steps_folder = {}};
    RunOutcome run = execute_model(rs, std::move(m.records), m.source, none, out.summary, &out.trajectory);
    disable_progress();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    record_run(run.memory, peak_memory_bytes(), cpu_seconds() - cpu0, wall, out.summary);
    take_results(run, out);
    out.summary_json = summary_json(out.summary);
  });
  disable_progress();
  return out;
}

FolderModel read_folder_model(const std::string& folder) {
  FolderModel f;
  const std::filesystem::path dir(folder);
  f.error = line_of_stop([&] {
    InputReader cnd((dir / "input.cnd").string());
    InputReader dat((dir / "input.dat").string());
    MemoryModel& m = f.model;
    m.source = dat.name();
    m.cp = read_control_parameters(cnd);
    m.mh = read_model_header(dat);
    // The checks prepare_run makes before the records are read, on the
    // orders the run would use (the controls keep the file's).
    ControlParameters resolved = m.cp;
    resolve_automatic_orders(resolved);
    validate_run_parameters(resolved, m.mh);
    check_records_present(dat, m.mh);
    m.records = read_model_records(dat, m.mh.nelem, m.mh.nfield);
  });
  return f;
}

std::string run_program_in(const std::string& folder) {
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return std::string(" the current folder: cannot be reopened (") + std::strerror(errno) + ")";
  std::string line;
  if (chdir(folder.c_str()) != 0) {
    line = " " + folder + ": cannot run in this folder (" + std::strerror(errno) + ")";
  } else {
    const InterruptionHandlersKept handlers;
    line = line_of_stop([] { run_program(); });
    // What a stop leaves to the end of the process: the progress watcher,
    // the open files and their temporaries. The lock is held until the
    // process ends in the program, here until the run returns.
    if (!line.empty()) {
      disable_progress();
      discard_data_files();
      close_output_streams();
    }
    release_run_folder_lock();
    if (fchdir(here) != 0 && line.empty())
      line = std::string(" the former working directory: cannot return to it (") + std::strerror(errno) + ")";
  }
  close(here);
  return line;
}

}  // namespace orm
