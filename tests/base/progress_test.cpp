// Progress of long phases on standard error: phases that outlive the
// threshold are announced with their start and closed with their duration
// (two lines, or one redrawn line on a terminal); short ones stay silent;
// every phase's time is kept.
#include "base/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Runs a short and a long phase with progress written to memory.
std::string progress_text(bool terminal) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  orm::ProgressSettings s;
  s.stream = f;
  s.threshold_seconds = 0.05;
  s.terminal = terminal;
  orm::enable_progress(s);
  orm::enter_phase("quick");
  orm::enter_phase("slow");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  orm::write_to_progress_stream(" a warning");
  orm::leave_phase();
  orm::disable_progress();
  std::fclose(f);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

TEST(Progress, LongPhasesAnnouncedAndTimed) {
  const std::string plain = progress_text(false);
  EXPECT_EQ(plain.find("quick"), std::string::npos) << plain;
  EXPECT_NE(plain.find(" progress: slow started at "), std::string::npos) << plain;
  EXPECT_NE(plain.find(" a warning\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find(" progress: slow took 0."), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\r'), std::string::npos) << plain;

  const std::vector<orm::PhaseTime> times = orm::phase_times();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0].name, "quick");
  EXPECT_EQ(times[1].name, "slow");
  EXPECT_GE(times[1].seconds, 0.3);
  EXPECT_GE(times[1].start_seconds, times[0].start_seconds + times[0].seconds);

  // On a terminal: one line drawn and erased in place (before the warning,
  // or before its last form), ended with the duration.
  const std::string term = progress_text(true);
  EXPECT_NE(term.find(" progress: slow ... "), std::string::npos) << term;
  EXPECT_NE(term.find("\r\033[K"), std::string::npos) << term;
  EXPECT_NE(term.find(" a warning\n"), std::string::npos) << term;
  EXPECT_NE(term.find(" progress: slow took "), std::string::npos) << term;
  EXPECT_EQ(term.find("started at 0"), term.rfind("started at 0")) << term;   // the start only in the last line
}

TEST(Progress, OffByDefaultAndSilent) {
  orm::enter_phase("unseen");
  orm::leave_phase();
  EXPECT_TRUE(orm::phase_times().empty() || orm::phase_times().back().name != "unseen");
}

}  // namespace
