// Inputs a typo or a broken generator can produce, and outputs that cannot be
// written: each must end the run with one message and exit status 1 (or run
// normally where the input is merely unusual), never with a crash, a wrapped
// size, a huge allocation or NaN reported as a result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/entry.hpp"
#include "tree/tree_capacities.hpp"
#include "base/output_files.hpp"
#include "base/report.hpp"
#include "base/work_block.hpp"
#include "support/run_in_dir.hpp"
#include "support/text_lines.hpp"

namespace orm {
namespace {

using orm_test::RunResult;
using orm_test::TempDir;
using orm_test::last_line;

const char* const good_cnd = "5 10 20 20 1.0D-8\n50 0 0 10 0\n";

// n elements on the unit circle, all velocities prescribed (rigid rotation).
// `edit` may change a node line (index 0..n-1) or an element line before it
// is written.
std::string circle_model(int n, const std::string& sizes_tail = " 0 1.0", const std::string& coupling = "1.0 0.0",
                         void (*edit)(std::vector<std::string>& nodes, std::vector<std::string>& elems) = nullptr) {
  std::vector<std::string> nodes, elems;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    std::ostringstream s;
    s.precision(17);
    s << i + 1 << " " << std::cos(a) << " " << std::sin(a);
    nodes.push_back(s.str());
    const double b = 2.0 * M_PI * (i + 0.5) / n;
    std::ostringstream e;
    e.precision(17);
    e << i + 1 << " " << i + 1 << " " << (i + 1) % n + 1 << " 1 1 " << -std::sin(b) << " " << std::cos(b);
    elems.push_back(e.str());
  }
  if (edit != nullptr) edit(nodes, elems);
  std::string text = "Circle\n" + std::to_string(n) + sizes_tail + "\n" + coupling + "\nNodes\n";
  for (const std::string& l : nodes) text += l + "\n";
  text += "Elements\n";
  for (const std::string& l : elems) text += l + "\n";
  return text;
}

// The text with the first occurrence of `line` taken out.
std::string without_line(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

RunResult run_with(const TempDir& dir, const std::string& cnd, const std::string& dat) {
  dir.write("input.cnd", cnd);
  dir.write("input.dat", dat);
  return orm_test::run_program_in(dir);
}

TEST(HostileInput, RejectedWithOneMessageAndStatusOne) {
  struct Case {
    const char* issue_case;
    std::string cnd, dat, message;
  };
  const std::string good = circle_model(8);
  const std::string long_token(1000000, '7');
  // 360000 elements at 15 levels with 101 terms: the expansions alone need
  // about 2.2e9 cells. The layout stops before any record is read.
  std::string huge_model_lines = "t\n360000 0 1.0\n1.0 0.0\n";
  for (int i = 0; i < 2 * 360000 + 2; ++i) huge_model_lines += "1 0 0\n";
  const Case cases[] = {
      // 1. Capacities beyond the 32-bit cell range of the layout.
      {"1", "5 15 100 100 0\n50 2000000000 0 10 0\n", huge_model_lines,
       " The work block would exceed 2147483647 cells (array 11); reduce the model or the capacities"},
      // 4. Trees without a level of leaves.
      {"4", "5 0 20 20 0\n50 0 0 10 0\n", good, " input.cnd: nlevmx must be at least 2 (found 0)"},
      {"4", "5 1 20 20 0\n50 0 0 10 0\n", good, " input.cnd: nlevmx must be at least 2 (found 1)"},
      // 5. Reals past the double range, tol below zero.
      {"5", "5 10 20 20 1e999\n50 0 0 10 0\n", good,
       " input.cnd, line 1: tol is outside the range of a double, found \"1e999\""},
      {"5", "5 10 20 20 -1.0D-8\n50 0 0 10 0\n", good, " input.cnd: tol must not be negative (found -1E-08)"},
      {"5", good_cnd, circle_model(8, " 0 1.0D+400"), " input.dat, line 2: visc is outside the range of a double, found \"1.0D+400\""},
      {"5", good_cnd,
       circle_model(8, " 0 1.0", "1.0 0.0",
                    [](std::vector<std::string>& nodes, std::vector<std::string>&) { nodes[2] = "3 1.0D+400 0.0"; }),
       " input.dat, line 7: x of node 3 is outside the range of a double, found \"1.0D+400\""},
      {"5", good_cnd,
       circle_model(8, " 0 1.0", "1.0 0.0",
                    [](std::vector<std::string>& nodes, std::vector<std::string>&) { nodes[2] = "3 1.0D+300 0.0"; }),
       " input.dat, line 7: x of node 3 is beyond the supported model size (found 1E+300): coordinates must lie "
       "within +-1E+150 and elements be at least 1E-150 long; change the length unit of the model"},
      // 6. Viscosity that is not a positive normal number.
      {"6", good_cnd, circle_model(8, " 0 0.0"), " input.dat: visc must be a positive normal number (found 0)"},
      {"6", good_cnd, circle_model(8, " 0 -2.5"), " input.dat: visc must be a positive normal number (found -2.5)"},
      {"6", good_cnd, circle_model(8, " 0 1e-310"),
       " input.dat: visc must be a positive normal number (found 1E-310)"},
      {"6", good_cnd, circle_model(8, " 0 1e400"), " input.dat, line 2: visc is outside the range of a double, found \"1e400\""},
      // 7. A vanishing equation; two coincident elements in one leaf.
      {"7", good_cnd, circle_model(8, " 0 1.0", "0.0 0.0"),
       " input.dat: alpha and beta must not both be zero (the equation would vanish)"},
      {"7", good_cnd,
       circle_model(8, " 0 1.0", "1.0 0.0",
                    [](std::vector<std::string>&, std::vector<std::string>& elems) { elems[7] = "8 1 2 1 1 0 0"; }),
       " input.dat: the block of elements 1, 2, 3, 4, 5, 6, 7, 8 is singular; elements 1 and 8 join the same two "
       "nodes: remove the duplicate"},
      // 9. Far fewer records than declared: stopped before any allocation.
      {"9", good_cnd, "t\n2000000 0 1.0\n1.0 0.0\nNodes\n1 0 0\n2 1 0\nElements\n1 1 2 1 1 0 0\n",
       " input.dat: the file ends too early for nelem = 2000000 and nfield = 0: the records need at least 4000002 "
       "more lines, the file has 5" "; likely cause: fewer records than declared, or a missing heading line (Nodes, Elements or Field points)"},
      {"9", good_cnd, "t\n2 2000000000 1.0\n1.0 0.0\nNodes\n1 0 0\n2 1 0\nElements\n1 1 2 1 1 0 0\n2 2 1 1 1 0 0\n",
       " input.dat: the file ends too early for nelem = 2 and nfield = 2000000000: the records need at least "
       "2000000007 more lines, the file has 6" "; likely cause: fewer records than declared, or a missing heading line (Nodes, Elements or Field points)"},
      // Blank lines cannot hold a record: counted out before the block is sized.
      {"23.6", good_cnd, "t\n2000000 0 1.0\n1.0 0.0\n" + std::string(4000002, '\n'),
       " input.dat: the file ends too early for nelem = 2000000 and nfield = 0: the records need at least 4000000 "
       "more lines that are not blank, the file has 0; likely cause: fewer records than declared"},
      // A heading left out: the records shift by one line.
      {"23.7", good_cnd, without_line(circle_model(8), "Nodes\n"), std::string(" input.dat: the file ends too early for nelem = 8 and "
       "nfield = 0: the records need at least 18 more lines, the file has 17") + "; likely cause: fewer records than declared, or a missing heading line (Nodes, Elements or Field points)"},
      {"23.7", good_cnd, without_line(circle_model(8, " 2 1.0") + "Field points\n1 0 0\n2 0.5 0\n\n", "Elements\n"),
       " input.dat, line 21: label of element 8 must be an integer, found \"Field\"; likely cause: a missing heading"
       " line (Nodes, Elements or Field points) before these records, or fewer values in a record before it"},
      // Empty files, and a value too long to be one.
      {"23.7", "", good, " input.cnd: the file is empty; expected maxel (an integer)"},
      {"23.7", good_cnd, "", " input.dat: the file is empty; expected the title line"},
      {"23.7", "5 " + std::string(5000000, '7') + " 20 20 0\n50 0 0 10 0\n", good,
       " input.cnd, line 1: a value longer than 4194304 characters; likely cause: not a model file, or values run "
       "together without separators"},
      // 10. Binary bytes and huge tokens are shown escaped and cut.
      {"10", std::string("5 1\x00 20 20 0\n50 0 0 10 0\n", 24), good,
       " input.cnd, line 1: nlevmx must be an integer, found \"1\\x00\""},
      {"10", "5 " + long_token + " 20 20 0\n50 0 0 10 0\n", good,
       " input.cnd, line 1: nlevmx is outside the 32-bit integer range, found \"7777777777777777777777777777777777777777...\""},
      {"10", "5 10 20 20 \xC3\xA9\x7F\n50 0 0 10 0\n", good,
       " input.cnd, line 1: tol must be a real number, found \"\\xC3\\xA9\\x7F\""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run_with(dir, c.cnd, c.dat);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exit_status, 1) << "case " << c.issue_case << ": " << c.message;
    EXPECT_EQ(last_line(r.console), c.message) << "case " << c.issue_case;
    EXPECT_EQ(r.console.find("NaN"), std::string::npos) << "case " << c.issue_case;
    EXPECT_LT(seconds, 20.0) << "case " << c.issue_case << " (a stop must not wait for a large allocation)";
  }
}

TEST(HostileInput, ReadErrorIsNotEndOfFile) {
  // 8. An input file that is a directory.
  for (const char* name : {"input.cnd", "input.dat"}) {
    TempDir dir;
    dir.write("input.cnd", good_cnd);
    dir.write("input.dat", circle_model(8));
    std::filesystem::remove(dir.path + "/" + name);
    std::filesystem::create_directory(dir.path + "/" + name);
    const RunResult r = orm_test::run_program_in(dir);
    EXPECT_EQ(r.exit_status, 1) << name;
    EXPECT_EQ(last_line(r.console), std::string(" ") + name + ", line 1: read failed (Is a directory)");
  }
}

TEST(HostileInput, UnusualButUsableInputRunsNormally) {
  struct Case {
    const char* issue_case;
    std::string cnd, dat;
    const char* memory_line;   // the size the layout settles on
  };
  const Case cases[] = {
      // 1, 9. Capacities far beyond what 8 elements can use are lowered to it.
      {"9", "5 10 20 20 0\n50 2000000 2000000 10 2147483647\n", circle_model(8),
       "  Memory size of the large block am  =         0.1 Mb"},
      // 2. An absurd maxel: the capacities given as 0 are those of the tree 8 elements build.
      {"2", "2000000000 10 20 20 0\n50 0 0 10 0\n", circle_model(8), "  Memory size of the large block am  =         0.0 Mb"},
      // 9. kdim far beyond the 16 unknowns and a huge maxia cost nothing.
      {"9", "5 10 20 20 0\n1000000000 0 0 40000 0\n", circle_model(8), "  Memory size of the large block am  =         0.0 Mb"},
      // 10. A byte-order mark before the title.
      {"10", good_cnd, "\xEF\xBB\xBF" + circle_model(8), "  Memory size of the large block am  =         0.0 Mb"},
      // A remark longer than any value may be: skipped without being held.
      {"23.7", "5 10 20 20 1.0D-8 " + std::string(6000000, 'r') + "\n50 0 0 10 0\n", circle_model(8),
       "  Memory size of the large block am  =         0.0 Mb"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = run_with(dir, c.cnd, c.dat);
    EXPECT_EQ(r.exit_status, 0) << "case " << c.issue_case << "\n" << r.console;
    EXPECT_NE(r.console.find(c.memory_line), std::string::npos) << "case " << c.issue_case << "\n" << r.console;
    const std::string report = dir.read("output.dat");
    EXPECT_NE(report.find("\nCircle" + std::string(72, ' ') + "\n"), std::string::npos) << "case " << c.issue_case;
    EXPECT_EQ(report.find("NaN"), std::string::npos) << "case " << c.issue_case;
  }
}

TEST(HostileOutput, FullDiskStopsWithTheFileName) {
  // 3. The report on a disk that takes no more (a file size limit; SIGXFSZ
  // ignored, so the write itself fails) ...
  {
    TempDir dir;
    dir.write("input.cnd", good_cnd);
    dir.write("input.dat", circle_model(8, " 2 1.0") + "Field points\n1 0 0\n2 0.5 0\n");
    const RunResult r = orm_test::run_shell(dir.path, "trap '' XFSZ; ulimit -f 1; '" ORMAVEL_EXECUTABLE "'");
    EXPECT_EQ(r.exit_status, 1) << r.console;
    EXPECT_EQ(last_line(r.console), " output.dat: write failed (File too large)");
    EXPECT_EQ(r.console.find("Total CPU time"), std::string::npos);
  }
  // ... and every data file in turn, written under its temporary name, on a
  // device that refuses every write: the message names the file, and the
  // temporary is removed.
  for (const char* name : {"output_boundary.plt", "output_model_field.plt", "output_model_field.vtu"}) {
    TempDir dir;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          if (chdir(dir.path.c_str()) != 0) std::abort();
          std::FILE* f = open_data_file(name);
          dup2(open("/dev/full", O_WRONLY), fileno(f));
          put_line(f, "a line");
          finish_data_file(f);
        },
        testing::ExitedWithCode(1), std::string("^ ") + name + ": write failed \\(No space left on device\\)\n$");
    EXPECT_FALSE(dir.exists(std::string(name) + ".part")) << name;
  }
}

TEST(HostileOutputDeathTest, EveryLineWriteIsChecked) {
  // An unbuffered stream shows the failure at the line itself.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::FILE* f = std::fopen("/dev/full", "w");
        std::setvbuf(f, nullptr, _IONBF, 0);
        name_output_stream(f, "output_vtk.vtk");
        put_line(f, "# vtk DataFile Version 3.0");
      },
      testing::ExitedWithCode(1), "^ output_vtk.vtk: write failed \\(No space left on device\\)\n$");
}

TEST(SizesDeathTest, ProductsBeyond32BitsStopInsteadOfWrapping) {
  // 2. Leaf blocks of an absurd maxel for a huge model, lsolvr of huge nelem and kdim.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ControlParameters cp;
        cp.maxel = 2000000000;
        capacities_for_tree(cp, TreeSize{5, 4, 4LL * 250000000 * 250000000}, Report{nullptr, nullptr});
      },
      testing::ExitedWithCode(1), "reals for its leaf blocks .*, beyond the 32-bit range of nwksz");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ControlParameters cp;
        cp.kdim = 2000000000;
        cp.nleafmx = 100;
        derive_sizes(cp, 1000000000);
      },
      testing::ExitedWithCode(1), "the solver workspace lsolvr exceeds the 32-bit integer range");
}

TEST(SizesDeathTest, LayoutCountsBeyond32BitsStopInsteadOfWrapping) {
  // (nexp + 1) * ncellmx * 16 bytes would overflow 64 bits if multiplied unchecked.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::vector<int> ia(nblock_arrays);
        work_block_layout(nblock_arrays, ia, {8, 2147483646, 1, 2147483647, 10, 20, 1, 1, 1});
      },
      testing::ExitedWithCode(1), "^ The work block would exceed 2147483647 cells \\(array 8\\)");
}

TEST(DerivedSizes, SolverWorkspaceFollowsTheRestartLengthInUse) {
  ControlParameters cp;
  cp.nleafmx = 100;
  cp.kdim = 40000;
  // 32 elements: at most 64 directions, 1 + 64 * 70 + 64 * 67.
  EXPECT_EQ(derive_sizes(cp, 32).lsolvr, 1 + 64 * 70 + 64 * 67);
  cp.kdim = 0;   // the solver's own substitute is refused for want of workspace
  EXPECT_EQ(derive_sizes(cp, 32).lsolvr, 1 + 64 * 6);
}

TEST(PointerTable, OnlyTheUsedEntriesAreAllocated) {
  EXPECT_EQ(pointer_table_entries(1000000000), 44u);
  EXPECT_EQ(pointer_table_entries(44), 44u);
  EXPECT_EQ(pointer_table_entries(43), 43u);
  EXPECT_EQ(pointer_table_entries(-5), 0u);
}

}  // namespace
}  // namespace orm
