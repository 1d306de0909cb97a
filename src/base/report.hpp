#pragma once
// The run report: most lines go both to output.dat and to the console, in an
// order fixed per line (file first for most, console first for a few).
//
// Every line written here is checked: a stream that refuses a write (a full
// disk, a lost device) stops the run with " <file>: write failed (<reason>)"
// instead of leaving a cut file behind a normal ending. Output files are
// opened and closed through open_output_file / close_output_file so that the
// message can name them and so that the final flush is checked as well.
#include <cstdio>
#include <string_view>

namespace orm {

struct Report {
  std::FILE* file = nullptr;     // output.dat
  std::FILE* console = stdout;   // standard output
};

// Creates (or empties) the output file `name` for writing, never through a
// symbolic link (a link of that name is replaced by a file of its own); a
// failure stops the run. The stream is remembered under its name for the write messages.
std::FILE* open_output_file(const char* name);

// Remembers `name` for the messages about `stream` (a stream not opened by
// open_output_file, e.g. one in memory). Standard output is "the console".
void name_output_stream(std::FILE* stream, std::string_view name);

// Flushes and closes an output file; a failed flush or close stops the run
// with the write-failed message.
void close_output_file(std::FILE* stream);

// Closes every stream still open through open_output_file or
// open_data_file, unchecked, for a caller that goes on after a stop it
// caught (the Python module): a stop leaves them to the C library, which
// closes them when the process ends.
void close_output_streams();

// Flushes the console at the end of a run; a failure stops the run like a
// failed file.
void flush_console();

// Writes `line` and a line end to one stream (nothing for a null stream).
void put_line(std::FILE* stream, std::string_view line);

// The line to the report file, then to the console.
void report_line(const Report& report, std::string_view line);

// The line to the console, then to the report file.
void report_line_console_first(const Report& report, std::string_view line);

// The line to the console only.
void console_line(const Report& report, std::string_view line);

}  // namespace orm
