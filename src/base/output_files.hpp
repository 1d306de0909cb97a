#pragma once
// The data files of a run (element table, Tecplot file, VTK file) are written
// under a temporary name beside their own ("<name>.part") and take their name
// only when the run ends normally, so a run that is killed or stops leaves
// either the complete files of an earlier run or none: never files of two
// runs side by side, never a cut table under the real name. The report
// (output.dat) is not one of them: it is written line by line under its own
// name, so that it shows how far a stopped run came.
#include <cstdio>
#include <string>

namespace orm {

// Suffix of the temporary name.
inline constexpr const char* partial_suffix = ".part";

// Creates "<name>.part" for writing, named `name` in write messages; a
// failure stops the run. Whatever is left uncommitted when the process ends
// through a fatal stop is removed then.
std::FILE* open_data_file(const char* name);

// Closes the data file (checked like close_output_file) and gives it its own
// name, replacing an earlier run's file of that name; a failed rename stops
// the run.
void commit_data_file(std::FILE* stream);

// A data file that may stay empty: committed like any other when something
// was written to it; otherwise closed, its temporary removed, and an
// earlier run's file of its name removed too (it would describe another run).
void commit_data_file_unless_empty(std::FILE* stream);

// Removes an earlier run's file `name` (when a run ends with only part of its
// data files committed, the others must not remain from another run).
void remove_earlier_data_file(const char* name);

// A folder of data files written as a whole (the VTK files of a stepped
// run's steps): created empty as "<name>.part" (a stale one emptied and
// removed first); its files are written there directly and the folder takes
// its name at commit_data_folder, replacing an earlier run's folder of the
// name (whose files of the run's own kind, `pattern_prefix`NNNNNN.vtu, are
// removed, and nothing else: a folder holding other files stops the run).
// Returns the path to write into.
std::string open_data_folder(const char* name);
void commit_data_folder(const char* name, const char* pattern_prefix);

// Removes an earlier run's folder `name` of such files (a run without
// steps must not leave another run's steps).
void remove_earlier_data_folder(const char* name, const char* pattern_prefix);

// What a fatal stop does to the data files left uncommitted, for a caller
// that goes on after a stop it caught (the Python module): their
// temporaries removed and their slots freed (their streams are closed with
// close_output_streams).
void discard_data_files();

}  // namespace orm
