/*
 * Ends the run in order on SIGINT or SIGTERM. The handler either finishes at once, through the
 * registered cleanups, one message and the exit, or, while a deferral object lives, only records
 * the signal for that object's destructor to act on. What the handler shares with normal code is
 * atomic, except the cleanup table, published through its count, and the terminal flag, set before
 * the handlers are installed.
 */
#include "base/interruption.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace orm {

namespace {

std::array<InterruptionCleanup, 4> cleanups{};
std::atomic<int> cleanup_count{0};
std::atomic<bool> deferring{false};
std::atomic<int> pending_signal{0};
std::atomic<bool> results_written{false};
bool progress_on_terminal = false;

void write_text(int fd, const char* text) {
  std::size_t n = std::strlen(text);
  // write may take only part of the text, so the loop goes on with the rest.
  while (n > 0) {
    const ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

[[noreturn]] void end_interrupted(int sig) {
  const int n = cleanup_count.load();
  for (int i = 0; i < n; ++i) cleanups[static_cast<std::size_t>(i)]();
  if (progress_on_terminal) write_text(STDERR_FILENO, "\r\033[K");
  const char* name = sig == SIGINT ? "SIGINT (Ctrl-C)" : sig == SIGTERM ? "SIGTERM" : "a signal";
  write_text(STDOUT_FILENO, " Run interrupted by ");
  write_text(STDOUT_FILENO, name);
  write_text(STDOUT_FILENO, results_written.load()
                                ? " after its results were written\n"
                                : ": its results are not written (output.dat shows how far it came), the data files"
                                  " of an earlier run are unchanged\n");
  _exit(128 + sig);
}

void on_interruption(int sig) {
  if (deferring.load()) {
    // A second signal while deferring replaces the first, so the last one sets the exit status.
    pending_signal.store(sig);
    return;
  }
  end_interrupted(sig);
}

}  // namespace

void add_interruption_cleanup(InterruptionCleanup cleanup) {
  const int n = cleanup_count.load();
  for (int i = 0; i < n; ++i)
    if (cleanups[static_cast<std::size_t>(i)] == cleanup) return;
  if (n == static_cast<int>(cleanups.size())) return;
  cleanups[static_cast<std::size_t>(n)] = cleanup;
  // Raised only after the slot is filled, so a signal in between never calls an empty entry.
  cleanup_count.store(n + 1);
}

void stop_on_interruption() {
  progress_on_terminal = isatty(STDERR_FILENO) != 0;
  struct sigaction sa {};
  sa.sa_handler = on_interruption;
  sigemptyset(&sa.sa_mask);
  // Blocking both signals during the handler keeps one from interrupting the other's cleanups.
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  for (const int sig : {SIGINT, SIGTERM}) {
    // A signal the shell told the program to ignore (a background job of a
    // non-interactive shell ignores SIGINT) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

InterruptionDeferral::InterruptionDeferral() { deferring.store(true); }

InterruptionDeferral::~InterruptionDeferral() {
  // Cleared before the exchange: in the opposite order, a signal arriving between the two steps
  // would be recorded but not acted on here.
  deferring.store(false);
  if (const int sig = pending_signal.exchange(0); sig != 0) end_interrupted(sig);
}

void note_results_written() { results_written.store(true); }

}  // namespace orm
