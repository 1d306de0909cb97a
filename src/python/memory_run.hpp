#pragma once
// A run of the program whose model comes from memory and whose results stay
// there: the program's own steps (the checks of the values, the model
// checks, the capacities, the block, the boundary system and its solve,
// recovery, the field points, the contours' loads and the summary) in this
// process, without a file, a lock or a console; and the program itself in a
// folder. Both turn a fatal stop into a message and leave the process as it
// was before, so the caller goes on. No Python here: the bindings convert.
#include <cstdint>
#include <string>
#include <vector>

#include "app/time_stepping.hpp"
#include "base/run_block.hpp"
#include "model/model_records.hpp"
#include "output/summary_file.hpp"

namespace orm {

// Everything a run reads: the controls of input.cnd, the head of input.dat
// and its records (their geometry not yet computed), named `source` in
// messages.
struct MemoryModel {
  ControlParameters cp;
  ModelHeader mh;
  ModelRecords records;
  std::string source;
};

// What the run computed, in element and field-point order, or the message
// of the stop that ended it (the warnings and the steps saved until then
// are kept).
struct MemoryResults {
  std::vector<double> velocity, traction;   // pairs per element
  std::vector<double> nodes;                // pairs per node, where the run left them (moved by the steps)
  std::vector<double> field_velocity;       // pairs per field point
  std::vector<double> field_pressure;
  std::vector<double> field_vorticity;
  std::vector<std::uint8_t> field_inside;   // 1 in the fluid (or on its boundary), 0 not
  std::vector<TrajectoryRow> trajectory;    // a stepped run's saved steps
  RunSummary summary;
  std::string summary_json;                 // output_summary.json's text
  std::string error;                        // the stop's line; empty after a normal end
};

// The records' geometry (midpoints, normals, bounding square) and the run
// as the program makes it from the files, from the parameter checks on;
// nothing is written, shown or locked.
MemoryResults run_in_memory(MemoryModel model);

// The controls of a folder's input.cnd and the model of its input.dat, read
// and checked as the program reads them, or the stop's message.
struct FolderModel {
  MemoryModel model;
  std::string error;
};
FolderModel read_folder_model(const std::string& folder);

// The program in `folder`, its files included, as `ormavel FOLDER` runs it;
// the working directory is that folder meanwhile, and SIGINT and SIGTERM
// end the process as they end the program (the folder cleaned). Returns
// the stop's line, empty after a normal end. The folder's lock, a stopped
// run's open files and the signals' former handlers are back before it
// returns.
std::string run_program_in(const std::string& folder);

}  // namespace orm
