// A run whose boundary system overflows: the solver's residual and solution
// are not finite numbers, and the run stops with one message and a non-zero
// exit status instead of reporting them as results, after the log so far.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/run_in_dir.hpp"

namespace orm_test {
namespace {

// A circle of 16 elements with prescribed velocities of 1e300 and a
// viscosity of 1e10: the traction equation's right-hand side overflows.
std::string overflowing_model() {
  std::string s = "overflowing right-hand side\n16 0 1.0e10\n1.0 1.0\nNodes\n";
  char line[160];
  for (int i = 0; i < 16; ++i) {
    const double phi = 6.283185307179586 * i / 16;
    std::snprintf(line, sizeof line, "%d %.17g %.17g\n", i + 1, 0.5 * std::cos(phi), 0.5 * std::sin(phi));
    s += line;
  }
  s += "Elements\n";
  for (int i = 0; i < 16; ++i) {
    std::snprintf(line, sizeof line, "%d %d %d 1.0 1.0 %s 1.0e300\n", i + 1, i + 1, i % 16 + 2 > 16 ? 1 : i + 2,
                  i % 2 ? "1.0e300" : "-1.0e300");
    s += line;
  }
  return s;
}

TEST(NonFiniteSolve, StopsWithOneMessageAndNonZeroStatus) {
  TempDir dir;
  dir.write("input.cnd", "4 10 10 10 1.0e-8\n50 0 0 10 0\n");
  dir.write("input.dat", overflowing_model());
  const RunResult r = run_program_in(dir);
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.console.find(" input.dat: the boundary system gives a residual or a solution that is not a finite"
                           " number (NaN or infinity); no results are written"),
            std::string::npos)
      << r.console;
  EXPECT_NE(dir.read("output.dat").find("Error indicator from GMRES:"), std::string::npos)
      << "the report keeps what was written before the stop";
  EXPECT_EQ(dir.read("output_boundary.plt"), "") << "no element table of non-numbers";
}

}  // namespace
}  // namespace orm_test
