#pragma once
// Standard error of a run: the progress of its long phases, its warnings,
// and the time every phase took.
//
// A run is a sequence of phases (reading, tree, near field, preconditioner
// set-up, each GMRES cycle, field points, ...). A phase that outlives the
// threshold (one second in the program) is announced when it has run that
// long and closed when it ends, with its start (seconds since the run began)
// and its duration. On a terminal the announcement is one line redrawn in
// place with the time elapsed and completed with the duration; otherwise
// (standard error redirected) it is two plain lines, so a log file shows what
// the run is doing while it does it. The duration of every phase, long or
// short, is kept for the run summary.
//
// Off by default: the tests and benchmarks that call the stages directly
// write and keep nothing. Phases are entered and left by the thread that
// runs the program (never inside a parallel region); a watcher thread,
// started when progress is switched on, announces the phases that outlive
// the threshold and redraws the terminal line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orm {

struct ProgressSettings {
  std::FILE* stream = stderr;
  double threshold_seconds = 1.0;   // phases shorter than this are not shown
  bool terminal = false;            // redraw one line in place instead of writing two
  bool console_shares_terminal = false;   // standard output is the same terminal
};

// The settings for the program: standard error, one second, and the terminal
// flags from isatty.
ProgressSettings program_progress_settings();

// Switches progress on from now (the run's clock starts here); the phase
// times recorded before are discarded.
void enable_progress(const ProgressSettings& settings);

// Ends the current phase, stops the watcher and switches progress off; the
// phase times stay readable.
void disable_progress();

// Ends the current phase (if any) and starts the phase `name`.
void enter_phase(std::string_view name);

// Ends the current phase (if any).
void leave_phase();

// A finished phase: its name, start (seconds since progress was switched on)
// and duration.
struct PhaseTime {
  std::string name;
  double start_seconds = 0.0;
  double seconds = 0.0;
};

// The finished phases, in order.
std::vector<PhaseTime> phase_times();

// Writes `line` and a line end to the progress stream (standard error when
// progress is off), after clearing a progress line being redrawn there.
void write_to_progress_stream(std::string_view line);

// Called before a line goes to standard output: a progress line being
// redrawn on the same terminal is cleared first, so the two do not mix.
void clear_progress_line();

}  // namespace orm
