/*
 * Ends a run through one path: the handler, if installed, runs first, then the line goes to
 * stdout, and to stderr if stdout fails, before all streams are flushed and the process exits.
 */
#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/progress.hpp"

namespace orm {

namespace {

FatalHandler installed_handler = nullptr;

}  // namespace

void set_fatal_handler(FatalHandler handler) { installed_handler = handler; }

void fatal_stop(std::string_view line) {
  // A handler that returns does not prevent the stop; one that throws leaves before anything is
  // written.
  if (installed_handler != nullptr) installed_handler(line);
  clear_progress_line();   // a progress line on the same terminal
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // When the console itself cannot take the message, standard error still can.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(nullptr);
  std::exit(fatal_exit_status);
}

void memory_exhausted_stop() {
  fatal_stop(" Memory allocation failed: the model or the capacities are too large for this machine");
}

std::string shown_token(std::string_view token, std::size_t max_chars) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  std::size_t chars = 0;
  for (const char ch : token) {
    // Tested before adding, so with a limit of 3 "abc" stays whole and "abcd" becomes "abc...".
    if (chars == max_chars) {
      shown += "...";
      break;
    }
    // Where char is signed, byte 0xEF would be negative and index outside hex.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f) {
      shown += ch;
    } else {
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    }
    // An escaped byte counts once though it adds four characters.
    ++chars;
  }
  return shown;
}

}  // namespace orm
