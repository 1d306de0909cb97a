#pragma once
// A run ended by Ctrl-C (SIGINT) or by a batch system (SIGTERM): the
// temporaries of its data files and the folder's lock are removed, one line
// says that the run was interrupted, and the process ends with the shell's
// status for the signal, 128 + its number (130, 143).
//
// The handler does only what a signal handler may: it calls the cleanups
// registered before (each removes files named in fixed buffers with
// unlink), writes its line with write and ends with _exit. While the data
// files take their names (commit_data_files) the stop is held back, so that
// a signal never leaves the new files of a run beside the old ones; it takes
// effect as soon as the change is complete.
namespace orm {

// Installs the handlers of SIGINT and SIGTERM (the program does, once, at
// the start of a run; the tests and the fuzz entry do not).
void stop_on_interruption();

// A cleanup the handler calls: it must be async-signal-safe.
using InterruptionCleanup = void (*)();
void add_interruption_cleanup(InterruptionCleanup cleanup);

// Held back while an object lives (one at a time, on the main thread): a
// signal meanwhile ends the run when the object goes out of scope.
class InterruptionDeferral {
 public:
  InterruptionDeferral();
  ~InterruptionDeferral();
  InterruptionDeferral(const InterruptionDeferral&) = delete;
  InterruptionDeferral& operator=(const InterruptionDeferral&) = delete;
};

// Marks that the run's results have taken their names: a later interruption
// says so instead of "not written".
void note_results_written();

}  // namespace orm
