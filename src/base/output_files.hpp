#pragma once
// The data files of a run (element table, Tecplot file, VTK files, the
// contour table, the summary) are written under a temporary name beside
// their own ("<name>.part") and take their names together when the run ends
// normally, so that a run that is killed or stops leaves either the complete
// files of an earlier run or none: never files of two runs side by side,
// never a cut table under the real name. The report (output.dat) is not one
// of them: it is written line by line under its own name, so that it shows
// how far a stopped run came.
//
// Links: no file is ever opened through a symbolic link. A temporary is
// created anew (a stale one removed first, then O_CREAT | O_EXCL |
// O_NOFOLLOW), and a file that takes its name replaces whatever has the name,
// a link included, never the file a link points to. A folder shared with
// others therefore cannot make a run write outside it.
//
// The change of results is one commit: the names are checked when the files
// are opened (before the solve), and commit_data_files first writes the
// commit file ormavel.commit (a list of the renames and removals, itself
// complete or absent), then carries out its list and removes it. The last
// file of a run (its summary) is removed first and renamed last, so that a
// summary is only ever seen with the files of its own run. A run
// killed in between leaves the commit file; the next run in the folder
// completes the list before it starts, and the tools that read results refuse
// a folder that holds one. Interruptions by signal are held back meanwhile.
#include <cstdio>
#include <string>

namespace orm {

// Suffix of the temporary name.
inline constexpr const char* partial_suffix = ".part";

// Name of the commit file in the run's folder.
inline constexpr const char* commit_file_name = "ormavel.commit";

// Creates "<name>.part" for writing, named `name` in write messages; a
// failure stops the run, and so does a folder (or anything but a file or a
// link) of the name `name`, which the commit could not replace. Whatever is
// left uncommitted when the process ends through a fatal stop or an
// interruption is removed then.
std::FILE* open_data_file(const char* name);

// Closes the data file (checked like close_output_file): it takes its name
// at the next commit_data_files.
void finish_data_file(std::FILE* stream);

// A data file that may stay empty: finished like any other when something
// was written to it; otherwise closed, and at the commit its temporary and
// an earlier run's file of its name are removed (it would describe another
// run).
void finish_data_file_unless_empty(std::FILE* stream);

// The commit: every finished data file takes its name, and for every data
// file opened but not finished (or finished empty) the temporary and an
// earlier run's file of its name are removed. A failure stops the run.
void commit_data_files();

// Completes the commit of a run that was killed during its commit (the
// commit file in the current folder), before anything else is written.
void complete_interrupted_commit();

// A name no file of this run takes: an earlier run's file of the name (and
// a stale temporary) is removed at the commit, so that a run without time
// steps leaves no trajectory of another run.
void remove_at_commit(const char* name);

// A folder of data files (the VTK files of a stepped run's steps, named
// step_NNNNNN.vtu): created empty as "<name>.part", a stale one emptied
// first; the files are written into it and it takes its name at the commit
// once finished, replacing an earlier run's folder (of which only its step
// files are removed: a folder of the name that holds anything else, or a
// file or link of the name, stops the run here, before the solve). An
// unfinished folder is removed at the commit with an earlier run's of its
// name; remove_folder_at_commit names one that no folder of this run takes.
// Returns the path to write into.
std::string open_data_folder(const char* name);
void finish_data_folder(const char* name);
void remove_folder_at_commit(const char* name);

// A file of a data folder, created without following a link.
std::FILE* open_folder_data_file(const std::string& folder, const std::string& name);

// What a fatal stop does to the data files left uncommitted, for a caller
// that goes on after a stop it caught (the Python module): their
// temporaries removed and their slots freed (their streams are closed with
// close_output_streams).
void discard_data_files();

}  // namespace orm
