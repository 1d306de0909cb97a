#include "base/input_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

TEST(InputReader, ValuesAcrossBlockBoundariesAndLongSkippedText) {
  // The reader takes the file in blocks of 256 KiB: values that straddle a
  // block's end, a title line far longer than a block and remarks of several
  // blocks read as in a short file.
  const std::string spaces(262140, ' ');
  TempDir dir;
  dir.write("in.txt", "\xEF\xBB\xBFTitle " + std::string(700000, 't') + "\n" + spaces + "123456 6.5D0 " +
                          std::string(600000, 'r') + "\n\n\n" + spaces + spaces + ",-7 , 1.25e1\nlast");
  InputReader in(dir.path + "/in.txt");
  EXPECT_EQ(in.read_title(), "Title " + std::string(72, 't'));
  in.begin_group();
  EXPECT_EQ(in.read_int("a"), 123456);
  EXPECT_EQ(in.read_real("b"), 6.5);
  const LineCount rest = in.remaining_lines();
  EXPECT_EQ(rest.lines, 4);        // two blank lines, the values, "last" without a line end
  EXPECT_EQ(rest.text_lines, 2);
  in.begin_group();
  EXPECT_EQ(in.read_int("c"), -7);
  EXPECT_EQ(in.read_real("d"), 12.5);
  EXPECT_EQ(in.line_number(), 5);
  in.skip_line("last line");
  EXPECT_FALSE(in.begin_optional_group());
}

TEST(InputReader, OptionalGroupStartsOnlyAtANumber) {
  struct Case { const char* text; bool starts; };
  const Case cases[] = {
      {"\n  1 remark\n", true}, {"-1\n", true}, {"+2\n", true}, {".5\n", true}, {"1x\n", true},
      {"--- end ---\n", false}, {"... notes\n", false}, {"+ more\n", false}, {"-\n", false},
      {"remark\n", false}, {"\n\n", false}, {"", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("in.txt", c.text);
    InputReader in(dir.path + "/in.txt");
    EXPECT_EQ(in.begin_optional_group(), c.starts) << c.text;
  }
}

TEST(InputReader, RealsReadAsTheCLibraryReadsThem) {
  // The fast conversion against strtod on the accepted forms; both round
  // correctly, so the bits agree. Values past the range of a double are
  // told apart later (read_real), those below it read as the C library does.
  const char* tokens[] = {"0", "-0", "1", "+1", "1.", ".5", "-.5", "+.5", "1e5", "1E+05", "1.5e-3", "2.5E-1",
                          "0.1", "0.30000000000000004", "123456789012345678901234567890", "4.9e-324",
                          "2.2250738585072014e-308", "1.7976931348623157e308", "1e-400", "1e400", "-1e400",
                          "000001.000", "9007199254740993", "1.00000000000000011102230246251565404236316680908203125"};
  for (const char* t : tokens) {
    double v = -1.0;
    ASSERT_TRUE(parse_real_token(t, v)) << t;
    const double ref = std::strtod(t, nullptr);
    EXPECT_EQ(std::memcmp(&v, &ref, sizeof v), 0) << t;
  }
  const char* rejected[] = {"", "+", "-", ".", "e5", "1e", "1e+", "1-2", "--1", "+-1", "-+1", "++1",
                            "0x10", "inf", "nan", "1.2.3", "1,5", "1d", "1 2"};
  for (const char* t : rejected) {
    double v = 0.0;
    EXPECT_FALSE(parse_real_token(t, v)) << t;
  }
  double v = 0.0;
  ASSERT_TRUE(parse_real_token("1.5D2", v));
  EXPECT_EQ(v, 150.0);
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
