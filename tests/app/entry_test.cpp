/*
 * Checks the program's entry from two sides: the array sizes derived from the control parameters,
 * called directly, and whole runs of the executable in a temporary folder. Each run test writes
 * its input files first, then starts the program, and judges it by exit status, console text and,
 * for a successful run, output.dat. The model text comes from one generator, so a rejected case
 * differs from a working input only in the value it spoils or in a short hand-written model.
 */
#include "app/entry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <vector>

#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace orm {
namespace {

using orm_test::RunResult;
using orm_test::TempDir;
using orm_test::lines_of;

// The expected lengths are literals rather than a formula repeated here, so a change in how the
// sizes are derived shows up as a failure.
TEST(DerivedSizes, SolverAndPreconditionerLengths) {
  ControlParameters cp;
  cp.kdim = 10;
  cp.nleafmx = 100;
  const DerivedSizes d = derive_sizes(cp, 100);
  EXPECT_EQ(d.lsolvi, 20);
  EXPECT_EQ(d.lsolvr, 3331);
  EXPECT_EQ(d.lprec, 501);
}

// A closed polygon of n elements on a circle of radius 1, all velocities
// prescribed (rigid rotation), counter-clockwise.
std::string circle_model(int n, int nfield, const char* title = "Circle test model") {
  std::ostringstream s;
  // 17 significant digits let a double survive the trip through text unchanged.
  s.precision(17);
  s << title << "\n" << n << " " << nfield << " 1.0\n1.0 0.0\nNodes\n";
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    s << i + 1 << " " << std::cos(a) << " " << std::sin(a) << "\n";
  }
  s << "Elements\n";
  for (int i = 0; i < n; ++i) {
    // The velocity is taken at the angle halfway between the element's two nodes, where the unit
    // tangent (-sin a, cos a) is parallel to the chord.
    const double a = 2.0 * M_PI * (i + 0.5) / n;
    // The modulo closes the polygon: with n = 8 the last element (i = 7) runs from node 8 back to
    // node 1.
    s << i + 1 << " " << i + 1 << " " << (i + 1) % n + 1 << " 1 1 " << -std::sin(a) << " " << std::cos(a) << "\n";
  }
  if (nfield > 0) {
    s << "Field points\n";
    // Points step along the x axis from the centre, so at most ten stay inside the circle; the
    // eleventh (j = 10) would fall on node 1 at (1, 0).
    for (int j = 0; j < nfield; ++j) s << j + 1 << " " << 0.1 * j << " 0.0\n";
  }
  return s.str();
}

TEST(Entry, HeaderOfTheRunReport) {
  TempDir dir;
  // The tolerance has a Fortran D exponent and is followed by words; the run must accept both, and
  // the report shows the value as 0.100D-07.
  dir.write("input.cnd", "5 10 20 20 1.0D-8   maxel nlevmx nexp nexpl tol\n44 100 100 10 2500\n");
  dir.write("input.dat", circle_model(100, 0));
  const RunResult r = orm_test::run_program_in(dir);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  // Compared character for character, so padding counts: the 17-character title is filled with 61
  // blanks to 78. The 200 DOFs are two for each of the 100 elements.
  const std::vector<std::string> expected = {
      std::string(79, '-'),
      " Program:   Ormavel (V. 1.0.1; Released January 14, 2014);   ",
      "            A fast multiplole BEM code for general 2-D Stokes flow problems    ",
      "            based on the dual boundary integral equation formulation.          ",
      std::string(79, '-'),
      "",
      "Circle test model" + std::string(61, ' '),
      "",
      "  Total number of elements           =         100",
      "  Total number of DOFs               =         200",
      "  Number of field points             =           0",
      "  Viscosity of the fluid             =   0.100D+01",
      "  Max. number of elements in a leaf  =           5",
      "  Number of terms used in expansions =          20",
      "  Tolerance for convergence          =   0.100D-07",
      "  Coupling constant alpha, beta      =   0.100D+01   0.000D+00",
      "",
      "  Memory size of the large block am  =         0.2 Mb",
      "",
  };
  const std::vector<std::string> file = lines_of(dir.read("output.dat"));
  // The two extra lines are the blank one and the timing line at the end, which are checked from
  // the back of the file.
  ASSERT_GE(file.size(), expected.size() + 2);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(file[i], expected[i]) << "output.dat line " << i + 1;
  EXPECT_EQ(file[file.size() - 2], "");
  // Times differ from run to run, so only the layout is matched: at least three blanks, then two
  // decimals.
  EXPECT_TRUE(std::regex_match(file.back(),
                               std::regex(R"( Total CPU time, wall-clock time used = {3,}\d+\.\d\d \(sec\), {3,}\d+\.\d\d \(sec\))")))
      << file.back();
  // The console shows the same header in the same order.
  const std::vector<std::string> console = lines_of(r.console);
  ASSERT_GE(console.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(console[i], expected[i]) << "console line " << i + 1;
}

TEST(Entry, RejectedInputStopsWithMessageAndNonZeroStatus) {
  struct Case { const char* cnd; std::string dat; const char* message; };
  const std::string good = circle_model(8, 0);
  // Cases sit on or beyond a limit, such as nlevmx 16 against a maximum of 15. The maxia of 43 is
  // one less than the 44 with which the 100-element run above succeeds.
  const Case cases[] = {
      {"0 10 20 20 0\n50 0 0 10 0\n", good,
       "input.cnd: maxel must be at least 1, or negative for a leaf size chosen for the model (found 0)"},
      {"5 -1 20 20 0\n50 0 0 10 0\n", good, "input.cnd: nlevmx must be at least 2 (found -1)"},
      {"5 16 20 20 0\n50 0 0 10 0\n", good, "input.cnd: nlevmx must be at most 15 (found 16)"},
      {"5 10 20 0 0\n50 0 0 10 0\n", good, "input.cnd: nexpl must be at least 1 (found 0)"},
      {"5 10 20 101 0\n50 0 0 10 0\n", good, "input.cnd: nexp and nexpl must be at most 100 (found 101)"},
      {"5 10 20 20 0\n50 0 0 -1 0\n", good, "input.cnd: kdim must not be negative (found -1)"},
      {"5 10 20 20 0\n50 0 0 10 0\n", "t\n0 0 1.0\n1 0\n", "input.dat: nelem must be at least 1 (found 0)"},
      {"5 10 20 20 0\n50 0 0 10 0\n", "t\n8 -2 1.0\n1 0\n", "input.dat: nfield must not be negative (found -2)"},
      {"5 10 20 20 0\n43 0 0 10 0\n", good, "!Specified # of variables maxia          43 is too small"},
      {"5 10 20 20 0\n50 0 0 10 0\n", "t\n8.0 0 1.0\n", "input.dat, line 2: nelem must be an integer, found \"8.0\""},
      {"5 10 20 20 0\n50 0 0 10\n", good, "input.cnd, line 2: unexpected end of file, expected nwksz"},
      {"5 ten 20 20 0\n50 0 0 10 0\n", good, "input.cnd, line 1: nlevmx must be an integer, found \"ten\""},
  };
  for (const Case& c : cases) {
    // A fresh folder for every case keeps output of one run from reaching the next.
    TempDir dir;
    dir.write("input.cnd", c.cnd);
    dir.write("input.dat", c.dat);
    const RunResult r = orm_test::run_program_in(dir);
    EXPECT_NE(r.exit_status, 0) << c.message;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot:\n" << r.console;
    // The memory line closes the report's header, so its absence shows that the run stopped before
    // getting that far.
    EXPECT_EQ(r.console.find("Memory size"), std::string::npos) << c.message;
  }
}

TEST(Entry, MissingInputFileStops) {
  TempDir dir;
  // The control file is valid, which leaves the absent input.dat as the reason for stopping.
  dir.write("input.cnd", "5 10 20 20 0\n50 0 0 10 0\n");
  const RunResult r = orm_test::run_program_in(dir);
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.console.find("input.dat: cannot open the file"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace orm
