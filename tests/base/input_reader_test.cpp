#include "base/input_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/run_in_dir.hpp"

namespace orm {
namespace {

using orm_test::TempDir;

TEST(InputReader, GroupsStartOnNewLinesAndIgnoreTrailingText) {
  TempDir dir;
  dir.write("in.txt",
            "5, 10 20 remark after the group\n"
            "1.5D0 2.5e-1\n"
            "  3\n"
            "-4.  .5 7 and more\n"
            "next group\n");
  InputReader in(dir.path + "/in.txt");
  in.begin_group();
  EXPECT_EQ(in.read_int("a"), 5);
  EXPECT_EQ(in.read_int("b"), 10);
  in.begin_group();   // the rest of line 1 is dropped
  EXPECT_EQ(in.read_real("c"), 1.5);
  EXPECT_EQ(in.read_real("d"), 0.25);
  EXPECT_EQ(in.read_real("e"), 3.0);   // a group continues over line ends; a real may lack a point
  in.begin_group();
  EXPECT_EQ(in.read_real("f"), -4.0);
  EXPECT_EQ(in.read_real("g"), 0.5);
  in.skip_line("heading");
  EXPECT_EQ(in.line_number(), 5);
}

TEST(InputReader, TitleIsCutOrPaddedTo78Columns) {
  TempDir dir;
  dir.write("in.txt", std::string(100, 'x') + "\nshort\n");
  InputReader in(dir.path + "/in.txt");
  EXPECT_EQ(in.read_title(), std::string(78, 'x'));
  EXPECT_EQ(in.read_title(), "short" + std::string(73, ' '));
}

TEST(InputReader, BadInputStopsWithFileLineAndItem) {
  struct Case { const char* text; bool integer; const char* message; };
  const Case cases[] = {
      {"3.5\n", true, "in.txt, line 1: nelem must be an integer, found \"3.5\""},
      {"abc\n", true, "in.txt, line 1: nelem must be an integer, found \"abc\""},
      {"1.0x\n", false, "in.txt, line 1: nelem must be a real number, found \"1.0x\""},
      {"\n\n", false, "unexpected end of file, expected nelem \\(a real number\\)"},
      {"99999999999\n", true, "nelem is outside the 32-bit integer range"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("in.txt", c.text);
    const std::string path = dir.path + "/in.txt";
    EXPECT_EXIT(
        {
          dup2(2, 1);
          InputReader in(path);
          in.begin_group();
          if (c.integer) in.read_int("nelem"); else in.read_real("nelem");
        },
        testing::ExitedWithCode(1), c.message)
        << c.text;
  }
}

TEST(InputReader, MissingFileStops) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        InputReader in("/nonexistent/input.cnd");
      },
      testing::ExitedWithCode(1), "input.cnd: cannot open the file");
}

}  // namespace
}  // namespace orm
