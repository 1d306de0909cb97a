#pragma once
// One run of the program in the current directory: the fixed sequence from
// opening the files to the timing line. Returns the exit status of a normal
// run (0); fatal conditions end the process from inside.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/solve_driver.hpp"
#include "base/report.hpp"
#include "base/run_block.hpp"
#include "model/model_records.hpp"

namespace orm {

class InputReader;

// The two groups of input.cnd.
ControlParameters read_control_parameters(InputReader& cnd);

// Title, sizes and coupling constants at the head of input.dat.
ModelHeader read_model_header(InputReader& dat);

// Rejects values the run cannot proceed with (one message naming the file).
void validate_run_parameters(const ControlParameters& cp, const ModelHeader& mh);

// Stops the run when the rest of input.dat has fewer lines (or fewer lines
// that are not blank) than the declared
// records need, before any memory is committed for them.
void check_records_present(InputReader& dat, const ModelHeader& mh);

// Everything the entry settles from the control file and the head of the
// model file.
struct RunSetup {
  ControlParameters cp;   // as given: capacities of 0 or less are settled from the model's tree
  ModelHeader mh;
};

// Steps 4 to 6: reads input.cnd and the head of input.dat, echoes them and
// rejects what cannot run (also capacities whose smallest block is beyond
// range). Every failure is a fatal stop.
RunSetup prepare_run(InputReader& cnd, InputReader& dat, const Report& report);

// The run's large storage in bytes: the work block, the field-point arrays,
// the model records (freed once copied into the block), the contours and
// what the boundary system keeps outside the block.
struct RunMemory {
  std::size_t block = 0;
  std::size_t field_points = 0;   // positions and velocities (the pressures count with their evaluation)
  std::size_t model_records = 0;
  std::size_t contours = 0;
  OutsideBlockMemory system;
};

// Steps 7 to 14: the model records read, then execute_model.
RunMemory execute_run(const RunSetup& rs, InputReader& dat, const DriverFiles& files, RunSummary& summary);

// What a run computed, for a caller that keeps it in memory (the Python
// module): its large storage, the block (the model, and after the solve the
// velocities and tractions in element order, u_bnd and t_bnd) and the field
// points with their values.
struct RunOutcome {
  RunMemory memory;
  RunBlock block;
  FieldPoints points;
};

// Steps 7 to 14 on the model records (read from input.dat or made from
// arrays; `source` names them in messages): the records checked (warnings
// to standard error when the report has a console, a wrong orientation a
// fatal stop), the capacities settled from the model's tree, the block laid
// out (its size reported) and allocated with its scalar copies and the
// model, and the solve driver. The results for the summary go to `summary`,
// a stepped run's saved steps to `trajectory` when given.
RunOutcome execute_model(const RunSetup& rs, ModelRecords records, const std::string& source, const DriverFiles& files,
                         RunSummary& summary, std::vector<TrajectoryRow>* trajectory = nullptr);

// The process's CPU seconds so far, and its largest resident set in bytes.
double cpu_seconds();
std::size_t peak_memory_bytes();

// The summary's memory and run figures (the threads and the phases' times
// read here).
void record_run(const RunMemory& memory, std::size_t peak, double cpu, double wall, RunSummary& summary);

// The console line after the timing line: the peak memory of the process
// (bytes) and the run's large storage, the block and what lies outside it.
std::string peak_memory_line(std::size_t peak_bytes, const RunMemory& memory);

int run_program();

}  // namespace orm
