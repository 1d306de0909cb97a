// libFuzzer entry over the two input readers, the checks of the control and
// model values, the layout, and (for models small enough to solve in a few
// milliseconds) the whole run.
//
// One fuzz input holds both files: the bytes before the first NUL byte are
// input.cnd, the bytes after it input.dat (an input without NUL is input.cnd
// alone, with an empty input.dat). Files are read from memory and outputs
// written to memory.
//
// Reading, the value checks and the layout run in this process: there a
// fatal stop ends the attempt through FuzzStop instead of ending the process
// (none of that code is numerical). The solve runs in a forked child, where
// a fatal stop ends the child exactly as it ends the program, so no exception
// ever passes through the operator, the solver or the preconditioner. A
// child killed by a signal (a sanitizer report, an abort) is a finding, and
// so is a result line holding NaN or Infinity after a run that did not stop.
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/entry.hpp"
#include "app/solve_driver.hpp"
#include "base/fatal.hpp"
#include "base/input_reader.hpp"
#include "base/report.hpp"
#include "model/model_checks.hpp"
#include "model/model_records.hpp"

namespace {

struct FuzzStop {};

void throw_fuzz_stop(std::string_view) { throw FuzzStop{}; }

// A read-only stream over a copy of the bytes (fmemopen needs a non-empty buffer).
std::FILE* memory_input(std::vector<char>& bytes) {
  if (bytes.empty()) return std::fopen("/dev/null", "r");
  return fmemopen(bytes.data(), bytes.size(), "r");
}

// A growing stream in memory, freed at the end of the attempt.
struct MemoryOutput {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  ~MemoryOutput() {
    if (stream != nullptr) std::fclose(stream);
    std::free(data);
  }
  std::string_view text() {
    std::fflush(stream);
    return {data, size};
  }
};

// The run is solved only when it takes milliseconds; larger inputs are still
// read and checked in full, into arrays of their own.
// (Capacities are lowered to what a tree of 48 elements can use, and the
// solver workspace to 96 directions, so the block stays small.)
bool small_enough_to_solve(const orm::RunSetup& rs) {
  return rs.mh.nelem <= 48 && rs.mh.nfield <= 64 && rs.cp.nexp <= 30 && rs.cp.nexpl <= 30;
}

// The records, their geometry and the model checks, as a run has them
// before its block is laid out.
void read_and_check_model(const orm::RunSetup& rs, orm::InputReader& dat) {
  orm::ModelRecords records = orm::read_model_records(dat, rs.mh.nelem, rs.mh.nfield);
  orm::check_model(records.view(), records.field_xy, rs.mh.beta, dat.name());
}

// NaN and Infinity as the number layouts write them, and as std::to_chars
// writes them in the VTK file (nan, inf).
bool has_non_finite(std::string_view text) {
  for (const std::string_view word : {"NaN", "Inf", "nan", "inf"})
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

// In the child a fatal stop ends the process as in the program, but without
// the exit handlers inherited from the fuzzer (it would take the exit for a
// finding of its own).
void end_child_run(std::string_view) { _exit(orm::fatal_exit_status); }

// Steps 12 to 14 of a run and the check of its results, in the child.
[[noreturn]] void solve_in_child(const orm::RunSetup& rs, orm::InputReader& dat, const orm::Report& report,
                                 MemoryOutput& output_dat) {
  orm::set_fatal_handler(end_child_run);
  MemoryOutput boundary, model_field, vtk, grid, bodies;
  orm::RunSummary summary;
  orm::execute_run(rs, dat,
                   orm::DriverFiles{.report = report,
                                    .boundary = boundary.stream,
                                    .model_field = model_field.stream,
                                    .vtk = vtk.stream,
                                    .grid = grid.stream,
                                    .bodies = bodies.stream},
                   summary);
  // The results of a run that ended normally: every data file the run wrote
  // (element table, Tecplot, VTK and grid files, the contours' table) and the
  // force (the last lines of output.dat, after the solver's log). The
  // summary is the program's to write after the run (with null for what is
  // not finite).
  const std::string_view out = output_dat.text();
  const std::size_t force = out.rfind("Total force");
  const std::pair<const char*, std::string_view> results[] = {
      {"output_boundary.plt", boundary.text()}, {"output_model_field.plt", model_field.text()},
      {"output_model_field.vtu", vtk.text()},   {"output_field_grid.vti", grid.text()},
      {"output_bodies.csv", bodies.text()},
      {"output.dat", force != std::string_view::npos ? out.substr(force) : std::string_view()}};
  for (const auto& [name, text] : results)
    if (has_non_finite(text)) {
      std::fprintf(stderr, "non-finite result reported as normal in %s\n", name);
      std::abort();
    }
  _exit(0);
}

void solve_and_check(const orm::RunSetup& rs, orm::InputReader& dat, const orm::Report& report,
                     MemoryOutput& output_dat) {
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) solve_in_child(rs, dat, report, output_dat);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "the run ended by signal %d\n", WTERMSIG(status));
    std::abort();
  }
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != orm::fatal_exit_status)) {
    std::fprintf(stderr, "the run ended with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::abort();
  }
}

void one_attempt(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, 0, size);
  const std::size_t cut = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
  std::vector<char> cnd_bytes(bytes, bytes + cut);
  std::vector<char> dat_bytes(nul != nullptr ? bytes + cut + 1 : bytes + size, bytes + size);

  orm::InputReader cnd("input.cnd", memory_input(cnd_bytes));
  orm::InputReader dat("input.dat", memory_input(dat_bytes));
  MemoryOutput output_dat;
  orm::Report report;
  report.file = output_dat.stream;
  report.console = nullptr;

  const orm::RunSetup rs = orm::prepare_run(cnd, dat, report);
  if (small_enough_to_solve(rs))
    solve_and_check(rs, dat, report, output_dat);
  else if (rs.mh.nelem <= 200000)
    read_and_check_model(rs, dat);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orm::set_fatal_handler(throw_fuzz_stop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    one_attempt(data, size);
  } catch (const FuzzStop&) {
    // A rejected input: the program would have written its message and stopped.
  }
  return 0;
}
