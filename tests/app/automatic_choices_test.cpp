// Negative nexp, nexpl and maxel leave the expansion order and the leaf size
// to the program: the echo shows the order used, one line after it tells
// the leaf size chosen, and the run converges to the force of the explicit
// controls; with beta 0 no leaf may hold a whole closed velocity contour
// (its block would be singular). Explicit controls keep their reports
// (the byte-for-byte test of preconditioner_switch_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "examples/example_models.hpp"
#include "support/run_in_dir.hpp"

namespace orm {
namespace {

struct AutoRun {
  orm_test::TempDir dir;
  orm_test::RunResult result;
  std::string report;
};

void run(AutoRun& r, const ExampleModel& model, const std::string& cnd) {
  r.dir.write("input.cnd", cnd);
  r.dir.write("input.dat", model_file_text(model));
  r.result = orm_test::run_program_in(r.dir);
  r.report = r.dir.read("output.dat");
}

// The x component of the force, from the line after its heading.
double force_x(const std::string& report) {
  const std::size_t at = report.find("Total force acting on the body is:");
  return at == std::string::npos ? 0.0 : std::strtod(report.c_str() + report.find('\n', at) + 1, nullptr);
}

int chosen_leaf_size(const std::string& report) {
  std::smatch m;
  return std::regex_search(report, m, std::regex(R"(Leaf size chosen for the model    = +(\d+))"))
             ? std::stoi(m[1].str())
             : -1;
}

TEST(AutomaticChoices, OrderFromTolAndLeafSizeForTheModel) {
  const ExampleModel model = channel_model(4, 40, {1.0, 1.0, 0.1});
  AutoRun automatic, explicit_run;
  run(automatic, model, "-1 15 -1 -1 1.0e-6\n50 0 0 30 0\n");
  run(explicit_run, model, control_file_text(control_values_for(model)));
  ASSERT_EQ(automatic.result.exit_status, 0) << automatic.result.console;
  ASSERT_EQ(explicit_run.result.exit_status, 0) << explicit_run.result.console;
  EXPECT_NE(automatic.report.find("  Number of terms used in expansions =          13\n"), std::string::npos)
      << automatic.report;
  EXPECT_NE(automatic.report.find("  Max. number of elements in a leaf  =          -1\n"), std::string::npos);
  EXPECT_GE(chosen_leaf_size(automatic.report), 6) << automatic.report;
  EXPECT_NE(automatic.report.find("  Error indicator from GMRES:           0"), std::string::npos);
  EXPECT_NEAR(force_x(automatic.report), force_x(explicit_run.report), 1e-5 * std::abs(force_x(explicit_run.report)));
  EXPECT_EQ(explicit_run.report.find("Leaf size chosen"), std::string::npos);
}

TEST(AutomaticChoices, WithoutTheTractionEquationNoLeafHoldsAWholeBody) {
  // Cylinders of 12 elements with velocities prescribed, beta 0.
  const ExampleModel model = channel_model(3, 12, {1.0, 1.0, 0.0});
  AutoRun r;
  run(r, model, "-1 15 20 20 1.0e-8\n50 0 0 30 0\n");
  ASSERT_EQ(r.result.exit_status, 0) << r.result.console;
  const int maxel = chosen_leaf_size(r.report);
  EXPECT_GE(maxel, 6);
  EXPECT_LT(maxel, 12);
}

}  // namespace
}  // namespace orm
