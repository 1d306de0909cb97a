#pragma once
// Fatal stops: one line to the console, every open stream flushed, and the
// process ends with a non-zero status so that a failed run never looks like
// a finished one. Output written before the stop stays where it was written.
#include <string_view>

namespace orm {

// Exit status of every fatal stop.
inline constexpr int fatal_exit_status = 1;

// Writes `line` (already laid out, without the line end) to standard output
// and ends the process with `fatal_exit_status`.
[[noreturn]] void fatal_stop(std::string_view line);

}  // namespace orm
