// Capacities settled from the tree the model builds: 0 or negative never
// fails; an explicit capacity below the need stops the run with the value
// needed; the README's sample capacities run every bundled example with the
// results of the examples' own capacities.
#include "tree/tree_capacities.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace {

using orm_test::RunResult;
using orm_test::TempDir;
using orm_test::read_file;

TEST(TreeCapacities, SettledFromTheNeedOrReportedShort) {
  const orm::TreeSize need{229, 136, 23840};
  orm::ControlParameters cp;
  cp.ncellmx = 0;
  cp.nleafmx = -1;
  cp.nwksz = 30000;   // given and large enough: kept
  const orm::ControlParameters settled = orm::capacities_for_tree(cp, need, orm::Report{nullptr, nullptr});
  EXPECT_EQ(settled.ncellmx, 229);
  EXPECT_EQ(settled.nleafmx, 136);
  EXPECT_EQ(settled.nwksz, 30000);
  EXPECT_EQ(orm::capacity_error_lines(settled, need), std::vector<std::string>{});

  // One cell short of 229, exactly the 136 leaves needed, and far too few reals: a capacity equal
  // to the need passes, so two errors are expected and none for nleafmx.
  cp.ncellmx = 228;
  cp.nleafmx = 136;
  cp.nwksz = 100;
  EXPECT_EQ(orm::capacity_error_lines(cp, need),
            (std::vector<std::string>{"  ncellmx error", "  the quadtree needs 229 cells; give ncellmx >= 229 or 0",
                                      "  nwksz error",
                                      "  the quadtree needs 23840 reals for its leaf blocks (4 c^2 per leaf of c "
                                      "elements); give nwksz >= 23840 or 0"}));
}

// input.cnd with the second group replaced.
std::string with_group2(const std::string& cnd, const std::string& group2) {
  // Everything after the first line is dropped, not just the second line, so any later groups go
  // too.
  const std::size_t line1 = cnd.find('\n');
  return cnd.substr(0, line1 + 1) + group2 + "\n";
}

TEST(TreeCapacities, ReadmeSampleCapacitiesRunEveryExample) {
  for (const char* name : {"couette", "poiseuille", "cylinder", "cylinder-array"}) {
    const std::string example = std::string(ORMAVEL_SOURCE_DIR) + "/examples/" + name + "/";
    const std::string cnd = read_file(example + "input.cnd"), dat = read_file(example + "input.dat");
    TempDir given, sized;
    given.write("input.cnd", cnd);
    given.write("input.dat", dat);
    sized.write("input.cnd", with_group2(cnd, "50 0 0 30 0"));
    sized.write("input.dat", dat);
    const RunResult a = orm_test::run_program_in(given), b = orm_test::run_program_in(sized);
    // An ASSERT ends the whole test, so the examples after a failing one are not run.
    ASSERT_EQ(a.exit_status, 0) << name << "\n" << a.console;
    ASSERT_EQ(b.exit_status, 0) << name << "\n" << b.console;
    // The files are compared as text, so both runs must print the same digits.
    EXPECT_EQ(given.read("output_boundary.plt"), sized.read("output_boundary.plt")) << name;
  }
}

TEST(TreeCapacities, ExplicitCapacityTooSmallNamesTheNeed) {
  const std::string example = std::string(ORMAVEL_SOURCE_DIR) + "/examples/cylinder/";
  TempDir dir;
  // 228 is one below the 229 cells needed, so the ncellmx message alone must end the output.
  dir.write("input.cnd", with_group2(read_file(example + "input.cnd"), "50 228 180 30 23840"));
  dir.write("input.dat", read_file(example + "input.dat"));
  const RunResult r = orm_test::run_program_in(dir);
  EXPECT_EQ(r.exit_status, 1);
  const std::string message = "  ncellmx error\n  the quadtree needs 229 cells; give ncellmx >= 229 or 0\n";
  EXPECT_GE(r.console.size(), message.size());
  EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message) << r.console;
  const std::string report = dir.read("output.dat");
  // The difference of sizes below is unsigned and would wrap for a report shorter than the
  // message, so the test has to stop here first.
  ASSERT_GE(report.size(), message.size());
  EXPECT_EQ(report.substr(report.size() - message.size()), message) << report;
}

}  // namespace
