// The optional third group of input.cnd: 0 brings back the leaf-block
// preconditioner alone with the report of earlier versions byte for byte
// (tests/data holds the report of the translating cylinder, 40 + 600
// elements, beta 0.1, with the leaf blocks alone, as earlier versions wrote
// it; written again whenever the operator's arithmetic changes its last digits);
// 1 brings back the two-level preconditioner with its report byte for byte
// (cylinder40_two_level_output.dat, the same model); 2 selects the
// multilevel preconditioner, as does no group at all.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"

namespace orm {
namespace {

// output.dat without its last line, the timing line.
std::string report_without_timing(const orm_test::TempDir& dir) {
  std::string text = dir.read("output.dat");
  const std::size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  return last == std::string::npos ? text : text.substr(0, last + 1);
}

struct SwitchRun {
  orm_test::TempDir dir;
  orm_test::RunResult result;
  std::string report;
};

void run_with_third_group(SwitchRun& run, const std::string& extra) {
  const ExampleModel model = cylinder_model(40, {1.0, 1.0, 0.1});
  run.dir.write("input.cnd", control_file_text(control_values_for(model)) + extra);
  run.dir.write("input.dat", model_file_text(model));
  run.result = orm_test::run_program_in(run.dir);
  run.report = report_without_timing(run.dir);
}

std::string golden_report(const char* name) {
  std::ifstream file(std::string(ORMAVEL_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(PreconditionerSwitch, ZeroAndOneRestoreTheEarlierReportsByteForByte) {
  const struct {
    const char* third_group;
    const char* golden;
  } cases[] = {{"0   preconditioner: leaf blocks only\n", "cylinder40_leaf_blocks_output.dat"},
               {"1   preconditioner: two-level\n", "cylinder40_two_level_output.dat"}};
  for (const auto& c : cases) {
    const std::string golden = golden_report(c.golden);
    ASSERT_FALSE(golden.empty()) << c.golden;
    SwitchRun run;
    run_with_third_group(run, c.third_group);
    ASSERT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.report, golden) << c.golden;
  }
}

TEST(PreconditionerSwitch, AbsentGroupOrRemarkOrTwoSelectTheMultilevelPreconditioner) {
  SwitchRun absent, one, two;
  run_with_third_group(absent, "");
  run_with_third_group(one, "\n1\n");
  run_with_third_group(two, "\n2\n");
  ASSERT_EQ(absent.result.exit_status, 0);
  ASSERT_EQ(two.result.exit_status, 0);
  EXPECT_EQ(two.report, absent.report);
  EXPECT_NE(absent.dir.read("output_summary.json").find("\"preconditioner\": \"multilevel\""), std::string::npos);
  EXPECT_NE(one.dir.read("output_summary.json").find("\"preconditioner\": \"two-level\""), std::string::npos);
  // A remark line, also one that starts with a sign or a point but is no number.
  for (const char* remark_line : {"the two groups above are all this file holds\n", "--- end ---\n", "... notes\n"}) {
    SwitchRun remark;
    run_with_third_group(remark, remark_line);
    EXPECT_EQ(remark.report, absent.report) << remark_line;
  }
  EXPECT_NE(absent.report.find("  Error indicator from GMRES:           0"), std::string::npos);
  // The leaf blocks alone need 19 iterations on this model.
  EXPECT_EQ(absent.report.find("   19    "), std::string::npos) << absent.report;
}

TEST(PreconditionerSwitch, OtherValuesAreRejected) {
  for (const char* extra : {"3\n", "1.0\n", "-1\n", ".5\n"}) {
    SwitchRun run;
    run_with_third_group(run, extra);
    EXPECT_NE(run.result.exit_status, 0) << extra;
    EXPECT_NE(run.result.console.find("input.cnd"), std::string::npos) << run.result.console;
  }
}

}  // namespace
}  // namespace orm
