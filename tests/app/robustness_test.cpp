// Runs that must neither lose nor mix results nor end without the program's
// own message: a fluid at rest, a model in extreme length units, two runs in
// one folder, a field point beyond the supported model size, memory running
// out (in the main thread, inside parallel regions, or when the threads are
// started).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace orm {
namespace {

using orm_test::run_shell;
using orm_test::RunResult;
using orm_test::TempDir;
using orm_test::last_line;

// A number of the element table: with a three-digit exponent the letter E
// gives way to the exponent's sign ("0.65936337+121").
double table_number(std::string token) {
  const std::size_t sign = token.find_last_of("+-");
  if (sign == std::string::npos || sign == 0 || token[sign - 1] == 'E') return std::stod(token);
  std::string with_letter = token.substr(0, sign);
  with_letter += 'E';
  with_letter += token.substr(sign);
  return std::stod(with_letter);
}

// The five columns of the element table.
std::vector<std::vector<double>> element_table(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<double> row(5);
    for (double& v : row) {
      std::string token;
      ls >> token;
      v = table_number(token);
    }
    rows.push_back(row);
  }
  return rows;
}

// The control values come from `sized_as` (by default the model itself): a
// model beyond the supported sizes cannot have its tree built in the test.
RunResult run_model(const TempDir& dir, const ExampleModel& model, const ExampleModel* sized_as = nullptr) {
  dir.write("input.cnd", control_file_text(control_values_for(sized_as != nullptr ? *sized_as : model)));
  dir.write("input.dat", model_file_text(model));
  return orm_test::run_program_in(dir);
}

TEST(FluidAtRest, ZeroRightHandSideGivesZeroSolutionIndicatorZeroAndNoNaN) {
  ExampleModel model = couette_model(16, {});
  for (std::size_t e = 0; e < model.elem_bc.size() / 4; ++e) model.elem_bc[4 * e + 2] = model.elem_bc[4 * e + 3] = 0.0;
  TempDir dir;
  const RunResult r = run_model(dir, model);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const std::string report = dir.read("output.dat");
  EXPECT_NE(report.find("\n    0    0.0000000D+00    0.0000000D+00\n  Error indicator from GMRES:           0\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("NaN"), std::string::npos);
  const auto rows = element_table(dir.read("output_boundary.plt"));
  ASSERT_EQ(rows.size(), 32u);
  for (const auto& row : rows)
    for (int k = 1; k < 5; ++k) EXPECT_EQ(row[k], 0.0);
  EXPECT_EQ(dir.read("output_model_field.vtu").find("nan"), std::string::npos);
}

// The Couette model with every coordinate and beta multiplied by `factor`:
// velocities stay, tractions scale by 1/factor.
ExampleModel scaled_couette(double factor) {
  ExampleModel model = couette_model(32, {1.0, 1.0, 0.25});
  for (double& v : model.node_xy) v *= factor;
  for (double& v : model.field_xy) v *= factor;
  model.beta *= factor;
  return model;
}

TEST(LengthUnits, ScaledModelGivesTheSameResultsUpToTheFactor) {
  TempDir base_dir;
  const RunResult base = run_model(base_dir, scaled_couette(1.0));
  ASSERT_EQ(base.exit_status, 0) << base.console;
  const auto expected = element_table(base_dir.read("output_boundary.plt"));
  double largest_t = 0.0;
  for (const auto& row : expected) largest_t = std::max({largest_t, std::fabs(row[3]), std::fabs(row[4])});

  for (const double factor : {1e-120, 1e-77, 1e-30, 1e30, 1e79, 1e100, 1e150}) {
    TempDir dir;
    const RunResult r = run_model(dir, scaled_couette(factor));
    ASSERT_EQ(r.exit_status, 0) << factor << "\n" << r.console;
    const auto rows = element_table(dir.read("output_boundary.plt"));
    ASSERT_EQ(rows.size(), expected.size()) << factor;
    for (std::size_t e = 0; e < rows.size(); ++e) {
      // The table holds 8 digits: velocities agree to them, tractions (times
      // the factor) to them relative to the largest traction.
      EXPECT_NEAR(rows[e][1], expected[e][1], 2e-8) << factor << " element " << e + 1;
      EXPECT_NEAR(rows[e][2], expected[e][2], 2e-8) << factor << " element " << e + 1;
      EXPECT_NEAR(rows[e][3] * factor, expected[e][3], 1e-7 * largest_t) << factor << " element " << e + 1;
      EXPECT_NEAR(rows[e][4] * factor, expected[e][4], 1e-7 * largest_t) << factor << " element " << e + 1;
    }
  }
}

TEST(LengthUnits, BeyondTheSupportedSizesTheRunStopsNamingThem) {
  struct Case {
    double factor;
    std::string message;
  };
  const std::string remedy =
      "coordinates must lie within +-1E+150 and elements be at least 1E-150 long; change the length unit of the model";
  const Case cases[] = {
      {1e151, " input.dat, line 5: x of node 1 is beyond the supported model size (found 1E+151): " + remedy},
      // The outer circle's chords: 2 sin(pi/32) long in the unscaled model.
      {1e-152, " input.dat: element 1 is shorter than the supported model size allows (length 1.96034E-153): " + remedy},
  };
  const ExampleModel unscaled = scaled_couette(1.0);
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = run_model(dir, scaled_couette(c.factor), &unscaled);
    EXPECT_EQ(r.exit_status, 1) << c.factor;
    EXPECT_EQ(last_line(r.console), c.message);
  }
  // A far field point is named with its line before anything is solved.
  ExampleModel model = scaled_couette(1.0);
  model.field_xy[2] = 1e155;
  TempDir dir;
  const RunResult r = run_model(dir, model);
  EXPECT_EQ(r.exit_status, 1);
  // Title, sizes, coupling, three headings, the node and element records, field point 1.
  EXPECT_EQ(last_line(r.console), " input.dat, line " + std::to_string(6 + 2 * model.nelem() + 2) +
                                      ": x of field point 2 is beyond the supported model size (found 1E+155): " +
                                      remedy);
}

TEST(TwoRuns, ASecondRunInTheSameFolderIsRefusedAndTheFirstFinishes) {
  // The first run is held at the opening of input.cnd (a named pipe) after it
  // has taken the folder; the second starts meanwhile.
  const ExampleModel model = couette_model(16, {});
  TempDir dir;
  dir.write("input.dat", model_file_text(model));
  dir.write("output_boundary.plt", "an earlier run's table\n");
  const std::string fifo = dir.path + "/input.cnd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::FILE* first = popen(("cd '" + dir.path + "' && '" ORMAVEL_EXECUTABLE "' 2>&1").c_str(), "r");
  ASSERT_NE(first, nullptr);
  int fd = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);   // succeeds once the first run reads the pipe
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(fd, 0) << "the first run never opened input.cnd";

  const RunResult second = orm_test::run_program_in(dir);
  EXPECT_EQ(second.exit_status, 1);
  // The refusal names the holder as its lock file gives it.
  const std::string lock = dir.read("ormavel.lock");
  ASSERT_TRUE(std::regex_match(lock, std::regex("process [0-9]+ on [^,]+, started [0-9-]+ [0-9:]+ UTC\n"))) << lock;
  std::string refusal = " ";
  refusal += std::filesystem::canonical(dir.path).string();
  refusal += ": another run is using this folder (" + lock.substr(0, lock.size() - 1) +
             "; it holds ormavel.lock); wait until that run has ended, or run this model in a folder of its own";
  EXPECT_EQ(last_line(second.console), refusal);
  EXPECT_EQ(dir.read("output_boundary.plt"), "an earlier run's table\n") << "the refused run touched no file";

  fcntl(fd, F_SETFL, 0);
  const std::string cnd = control_file_text(control_values_for(model));
  ASSERT_EQ(write(fd, cnd.data(), cnd.size()), static_cast<ssize_t>(cnd.size()));
  close(fd);
  std::string console;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, first)) > 0) console.append(buf, got);
  EXPECT_EQ(pclose(first), 0) << console;
  EXPECT_EQ(element_table(dir.read("output_boundary.plt")).size(), 32u);
  for (const char* left : {"ormavel.lock", "output_boundary.plt.part", "output_model_field.vtu.part"})
    EXPECT_FALSE(dir.exists(left)) << left;
}

#if defined(__SANITIZE_ADDRESS__)
#define ORM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORM_ADDRESS_SANITIZER 1
#endif
#endif

TEST(MemoryExhaustion, EveryLimitEndsNormallyOrWithTheMemoryMessage) {
#ifdef ORM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  // An address-space limit from far too small to enough: the limits fall in
  // turn on the start of the threads, the block, the expansions, the coarse
  // operator's parallel set-up and the solve. Limits at which the program
  // cannot even be loaded (the loader or a library's start-up fails before
  // the program runs, --version included) are passed over.
  const ExampleModel model = channel_model(2, 24, {});
  TempDir dir;
  dir.write("input.cnd", control_file_text(control_values_for(model)));
  dir.write("input.dat", model_file_text(model));
  int stopped = 0, finished = 0;
  struct Scan {
    int threads, first_kb, last_kb, step_kb;
  };
  for (const Scan scan : {Scan{1, 16000, 28000, 256}, Scan{3, 16000, 44000, 1024}}) {
    for (int kb = scan.first_kb; kb <= scan.last_kb; kb += scan.step_kb) {
      const std::string limit = "ulimit -v " + std::to_string(kb) + "; OMP_NUM_THREADS=" +
                                std::to_string(scan.threads) + " '" ORMAVEL_EXECUTABLE "'";
      if (run_shell(dir.path, limit + " --version").exit_status != 0) continue;
      const RunResult r = run_shell(dir.path, limit);
      const std::string tag = std::to_string(kb) + " KB, " + std::to_string(scan.threads) + " threads";
      if (r.exit_status == 0) {
        ++finished;
        EXPECT_NE(r.console.find("Total CPU time"), std::string::npos) << tag;
      } else {
        ++stopped;
        const std::string last = last_line(r.console);
        EXPECT_EQ(r.exit_status, 1) << tag << "\n" << r.console;
        EXPECT_TRUE(last.starts_with(" Memory allocation failed: ") ||
                    last.starts_with(" Allocation of the work block am failed"))
            << tag << "\n" << r.console;
      }
    }
  }
  EXPECT_GT(stopped, 0);
  EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace orm
