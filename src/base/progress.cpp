#include "base/progress.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace orm {

namespace {

using Clock = std::chrono::steady_clock;

// Everything the run's thread and the watcher share, under one mutex. It is
// never destroyed: a fatal stop ends the process through exit() while the
// watcher may still be waiting (an exit handler stops it first).
struct ProgressState {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> enabled{false};
  ProgressSettings settings;
  bool stopping = false;
  std::thread watcher;
  Clock::time_point run_start;

  // The current phase.
  bool in_phase = false;
  std::string name;
  Clock::time_point phase_start;
  unsigned long long phase_id = 0;
  bool announced = false;      // its start has been written (or its line drawn)
  bool line_showing = false;   // a terminal line without its line end is on the screen

  std::vector<PhaseTime> times;
};

ProgressState& state() {
  static ProgressState* const s = new ProgressState;
  return *s;
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

// The caller holds the mutex for every helper below.
void put(ProgressState& s, const std::string& text) {
  std::fputs(text.c_str(), s.settings.stream);
  std::fflush(s.settings.stream);
}

void erase_line(ProgressState& s) {
  if (!s.line_showing) return;
  put(s, "\r\033[K");
  s.line_showing = false;
}

void draw_running_line(ProgressState& s, Clock::time_point now) {
  erase_line(s);
  put(s, " progress: " + s.name + " ... " + seconds_text(seconds_between(s.phase_start, now)));
  s.line_showing = true;
}

void announce_start(ProgressState& s, Clock::time_point now) {
  s.announced = true;
  if (s.settings.terminal) {
    draw_running_line(s, now);
  } else {
    put(s, " progress: " + s.name + " started at " + seconds_text(seconds_between(s.run_start, s.phase_start)) +
               "\n");
  }
}

void end_phase(ProgressState& s) {
  if (!s.in_phase) return;
  const Clock::time_point now = Clock::now();
  const double start = seconds_between(s.run_start, s.phase_start), took = seconds_between(s.phase_start, now);
  s.times.push_back({s.name, start, took});
  if (!s.announced && took >= s.settings.threshold_seconds) announce_start(s, now);
  if (s.announced) {
    erase_line(s);
    put(s, " progress: " + s.name + " took " + seconds_text(took) + " (started at " + seconds_text(start) + ")\n");
  }
  s.in_phase = false;
  s.announced = false;
  ++s.phase_id;
  s.changed.notify_all();
}

// Waits for the current phase to pass the threshold and announces it; on a
// terminal it then redraws the phase's line every second until it ends.
void watch() {
  ProgressState& s = state();
  std::unique_lock lock(s.mutex);
  while (!s.stopping) {
    if (!s.in_phase || (s.announced && !s.settings.terminal)) {
      s.changed.wait(lock);
      continue;
    }
    const unsigned long long id = s.phase_id;
    const auto threshold = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(s.settings.threshold_seconds));
    const Clock::time_point due =
        s.announced ? Clock::now() + std::chrono::seconds(1) : s.phase_start + threshold;
    s.changed.wait_until(lock, due);
    if (s.stopping || !s.in_phase || s.phase_id != id || Clock::now() < due) continue;
    if (!s.announced)
      announce_start(s, Clock::now());
    else
      draw_running_line(s, Clock::now());
  }
}

void stop_watcher() {
  ProgressState& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
  }
  if (s.watcher.joinable() && s.watcher.get_id() != std::this_thread::get_id()) s.watcher.join();
}

// An exit() from a fatal stop ends the watcher before the process goes.
void stop_watcher_at_exit() {
  ProgressState& s = state();
  stop_watcher();
  std::lock_guard lock(s.mutex);
  if (s.enabled) erase_line(s);
}

}  // namespace

ProgressSettings program_progress_settings() {
  ProgressSettings p;
  p.stream = stderr;
  p.threshold_seconds = 1.0;
  p.terminal = isatty(fileno(stderr)) != 0;
  p.console_shares_terminal = p.terminal && isatty(fileno(stdout)) != 0;
  return p;
}

void enable_progress(const ProgressSettings& settings) {
  ProgressState& s = state();
  disable_progress();
  static const bool exit_handler_installed = std::atexit(stop_watcher_at_exit) == 0;
  (void)exit_handler_installed;
  {
    std::lock_guard lock(s.mutex);
    s.settings = settings;
    s.stopping = false;
    s.run_start = Clock::now();
    s.in_phase = false;
    s.announced = false;
    s.line_showing = false;
    s.times.clear();
    s.enabled = true;
  }
  // Without memory for a thread the phases are still timed, and the long
  // ones shown when they end.
  try {
    s.watcher = std::thread(watch);
  } catch (const std::system_error&) {
  }
}

void disable_progress() {
  ProgressState& s = state();
  if (!s.enabled) return;
  {
    std::lock_guard lock(s.mutex);
    end_phase(s);
    erase_line(s);
  }
  stop_watcher();
  s.enabled = false;
}

void enter_phase(std::string_view name) {
  ProgressState& s = state();
  if (!s.enabled) return;
  std::lock_guard lock(s.mutex);
  end_phase(s);
  s.in_phase = true;
  s.name = std::string(name);
  s.phase_start = Clock::now();
  s.announced = false;
  s.changed.notify_all();
}

void leave_phase() {
  ProgressState& s = state();
  if (!s.enabled) return;
  std::lock_guard lock(s.mutex);
  end_phase(s);
}

std::vector<PhaseTime> phase_times() {
  ProgressState& s = state();
  std::lock_guard lock(s.mutex);
  return s.times;
}

void write_to_progress_stream(std::string_view line) {
  ProgressState& s = state();
  if (!s.enabled) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    return;
  }
  std::lock_guard lock(s.mutex);
  erase_line(s);
  put(s, std::string(line) + "\n");
}

void clear_progress_line() {
  ProgressState& s = state();
  if (!s.enabled || !s.settings.console_shares_terminal) return;
  std::lock_guard lock(s.mutex);
  erase_line(s);
}

}  // namespace orm
