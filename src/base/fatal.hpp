#pragma once
// Fatal stops: one line to the console, every open stream flushed, and the
// process ends with a non-zero status so that a failed run never looks like
// a finished one. Output written before the stop stays where it was written.
#include <string>
#include <string_view>

namespace orm {

// Exit status of every fatal stop.
inline constexpr int fatal_exit_status = 1;

// Writes `line` (already laid out, without the line end) to standard output
// and ends the process with `fatal_exit_status`.
[[noreturn]] void fatal_stop(std::string_view line);

// The stop when memory runs out (a std::bad_alloc caught on the main thread,
// or noted inside a parallel region): " Memory allocation failed: ...". It
// forms no string, so it still works when nothing more can be allocated.
[[noreturn]] void memory_exhausted_stop();

// A handler that fatal_stop calls first, before it writes and ends the
// process. A caller that goes on after a stop installs one that throws: the
// fuzz entry around the readers and the value checks (one bad input ends
// one attempt instead of the process), the Python module around whole runs
// (a stop becomes a Python exception). A handler may throw anywhere a stop
// is raised: every stop is raised on the thread that runs the program,
// outside parallel regions (those note a failure and stop after the
// region, region_failure.hpp), and the frames between a stop and the run's
// entry own their storage, so unwinding frees it. The program itself
// never installs one.
using FatalHandler = void (*)(std::string_view line);
void set_fatal_handler(FatalHandler handler);   // nullptr restores the default

// A token of an input file as messages show it: bytes outside printable
// ASCII as \xHH, and cut after `max_chars` characters with "..." appended,
// so that a stray binary byte or a huge token cannot garble the one-line
// message.
std::string shown_token(std::string_view token, std::size_t max_chars = 40);

}  // namespace orm
