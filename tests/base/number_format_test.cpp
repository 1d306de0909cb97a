/*
 * Checks the number formatter against a table of expected fields and against literals written out
 * here. In the table test, each row of format-cases.tsv is split into strings, its descriptor
 * picks the formatting function, and the result is compared with the expected column, blanks
 * included. Faults in the table itself are collected in a problem text and reported separately
 * from formatting mismatches. The other tests need no data file: they cover the free-format real
 * at the edges of its range, fixed fields down to widths that overflow, and whole lines built by
 * chained calls.
 */
#include "base/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace orm {
namespace {

// One row of format-cases.tsv: descriptor, value as C99 hex float ('-' for
// integers), value with 17 significant digits, the expected field, a note.
struct FormatCase {
  // Counted from 1 with the heading and blank lines included, so a failure message points at the
  // row's real place in the file.
  int line = 0;
  std::string descriptor, value_hex, value_dec, expected, note;
};

// A file that cannot be opened gives an empty vector, not an error; the caller has to check for
// that.
std::vector<FormatCase> load_format_cases() {
  std::ifstream in(ORMAVEL_TEST_DATA "/format-cases.tsv");
  std::vector<FormatCase> rows;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (line == 1 || text.empty()) continue;  // heading
    std::vector<std::string> fields;
    std::istringstream split(text);
    // Splitting on tabs alone keeps the blanks inside a field, which count as columns of the
    // expected output.
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    // A row without a note, or one ending in a tab, yields fewer than five pieces; padding with
    // empty strings keeps the indexing below in range. Extra pieces are dropped.
    fields.resize(5);
    rows.push_back({line, fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  return rows;
}

// Descriptor "I12", "F12.1", "D16.7", "E20.8" or "G24.15E3".
struct Descriptor {
  char kind = '?';
  int w = 0, d = 0;
};

// Each number is read up to the first character that does not belong to it. For "G24.15E3" the
// first read stops at the point with w = 24, the second at the E with d = 15, and the exponent
// width is ignored. "I12" has no point, so d stays 0.
Descriptor parse_descriptor(const std::string& s) {
  Descriptor r;
  r.kind = s.empty() ? '?' : s[0];
  char* end = nullptr;
  r.w = static_cast<int>(std::strtol(s.c_str() + 1, &end, 10));
  if (*end == '.') r.d = static_cast<int>(std::strtol(end + 1, &end, 10));
  return r;
}

// Parses a whole field as a double (hex floats, nan, -nan, inf, -inf);
// false if anything is left over.
bool parse_double(const std::string& s, double& value) {
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The test for an empty string is needed because strtod then converts nothing and leaves end on
  // the terminator, which would look like a complete read.
  return !s.empty() && *end == '\0';
}

// Formats the row's value with the function its descriptor names.
std::string format_row(const FormatCase& row, const Descriptor& desc, std::string& problem) {
  // Integer rows return before the hex column is parsed, since its '-' would not read as a number.
  if (desc.kind == 'I') {
    char* end = nullptr;
    const long long v = std::strtoll(row.value_dec.c_str(), &end, 10);
    if (*end != '\0') problem = "unreadable integer value";
    return format_i(v, desc.w);
  }
  double v = 0.0, v_dec = 0.0;
  // The sign bits are compared as well because 0.0 == -0.0, though the two print differently. NaN
  // is exempt, being unequal even to itself.
  if (!parse_double(row.value_hex, v) || !parse_double(row.value_dec, v_dec))
    problem = "unreadable real value";
  else if (!std::isnan(v) && (v != v_dec || std::signbit(v) != std::signbit(v_dec)))
    problem = "hex and decimal values differ";
  switch (desc.kind) {
    case 'F': return format_f(v, desc.w, desc.d);
    case 'D': return format_d(v, desc.w, desc.d);
    case 'E': return format_e(v, desc.w, desc.d);
    // The free format takes no width or digits, so w reaches a G row only through the caller's
    // check of the expected field's width.
    case 'G': return format_free_real(v);
  }
  problem = "unknown descriptor";
  return {};
}

TEST(NumberFormatTable, EveryRowGivesTheExpectedField) {
  const std::vector<FormatCase> rows = load_format_cases();
  // Without this stop an unreadable table would leave the loop with no rows and the test would
  // pass.
  ASSERT_FALSE(rows.empty()) << "cannot read " ORMAVEL_TEST_DATA "/format-cases.tsv";
  for (const FormatCase& row : rows) {
    const Descriptor desc = parse_descriptor(row.descriptor);
    std::string problem;
    const std::string got = format_row(row, desc, problem);
    const std::string where = "line " + std::to_string(row.line) + ": " + row.descriptor + " of " +
                              row.value_dec + " (" + row.value_hex + ", " + row.note + ")";
    EXPECT_TRUE(problem.empty()) << where << ": " << problem;
    EXPECT_EQ(static_cast<int>(row.expected.size()), desc.w)
        << where << ": expected field is not " << desc.w << " columns wide";
    EXPECT_EQ(got, row.expected) << where << "\n  expected [" << row.expected << "]\n  got      ["
                                 << got << "]";
  }
}

struct RealCase {
  double value;
  const char* expected;
};

// The 24-column double of free-format lines outside the plain-decimal range,
// and the boundaries of that range, which are decided after rounding to 15 digits.
TEST(FreeReal, ExponentFormOutsideThePlainRange) {
  const double inf = std::numeric_limits<double>::infinity();
  // Exponent forms have a mantissa from 0.1 up to 1, so 1e15 is written with exponent 16 and 1e-5
  // with -4. Plain values end in five blanks where the exponent would stand, which keeps both
  // forms 24 columns wide.
  const RealCase cases[] = {
      {0.0, "  0.000000000000000E+000"},
      {-0.0, " -0.000000000000000E+000"},
      {1e15, "  0.100000000000000E+016"},
      {1e-5, "  0.100000000000000E-004"},
      {1.23e-5, "  0.123000000000000E-004"},
      {1e300, "  0.100000000000000E+301"},
      {-1e-300, " -0.100000000000000E-299"},
      {0x1.fffffffffffffp+1023, "  0.179769313486232E+309"},
      {0x0.0000000000001p-1022, "  0.494065645841247E-323"},
      {0x1p-22, "  0.238418579101562E-006"},                     // exact tie, to even
      {0x1.9999999999995p-4, "  0.999999999999999E-001"},        // stays below 0.1 at 15 digits
      {0x1.c6bf52633fffcp+49, "  0.100000000000000E+016"},       // 1e15 - 0.5 rounds up to 1e15
      {-0x1.c6bf52633ffffp+49, " -0.100000000000000E+016"},
      {0x1.9999999999996p-4, "  0.100000000000000     "},        // rounds up to 0.1: plain
      {0x1.c6bf52633fffbp+49, "   999999999999999.     "},        // last plain value
      {inf, "                Infinity"},
      {-inf, "               -Infinity"},
      {std::nan(""), "                     NaN"},
  };
  for (const RealCase& c : cases)
    EXPECT_EQ(format_free_real(c.value), c.expected) << "value " << std::hexfloat << c.value;
}

// A three-digit exponent pushes out its letter: 1.234567e-101 is 0.1234567 times ten to the -100
// and ends in "-100". Seven digits do not fit six columns, so the whole field becomes asterisks.
TEST(FixedLayouts, ReportExamples) {
  EXPECT_EQ(format_d(1.0, 12, 3), "   0.100D+01");
  EXPECT_EQ(format_d(-0.0025, 12, 3), "  -0.250D-02");
  EXPECT_EQ(format_d(1.0e-8, 12, 3), "   0.100D-07");
  EXPECT_EQ(format_e(1.0, 16, 8), "  0.10000000E+01");
  EXPECT_EQ(format_d(0.0015, 16, 7), "   0.1500000D-02");   // iteration log
  EXPECT_EQ(format_d(1.234567e-101, 16, 7), "   0.1234567-100");
  EXPECT_EQ(format_f(12548 * 16 / 1e6, 12, 1), "         0.2");
  EXPECT_EQ(format_i(1200, 12), "        1200");
  EXPECT_EQ(format_i(1234567, 6), "******");
}

// Fields narrower than any the table uses: the optional zero of F, the short
// spellings of the infinities, and exponent forms that do not fit at all.
TEST(FixedLayouts, NarrowFields) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    std::string got;
    const char* expected;
  };
  // F gives up its leading zero before it overflows: 0.5 with two decimals fits three columns as
  // ".50", while -0.5 needs four. Ties go to even, so 2.5 without decimals gives "2.". In E with
  // one digit 0.96 rounds up to 1.0 and is renormalised to 0.1E+01.
  const Case cases[] = {
      {format_f(0.5, 4, 2), "0.50"},
      {format_f(0.5, 3, 2), ".50"},
      {format_f(-0.5, 4, 2), "-.50"},
      {format_f(-0.5, 3, 2), "***"},
      {format_f(1.5, 3, 2), "***"},
      {format_f(0.4, 3, 0), " 0."},
      {format_f(2.5, 3, 0), " 2."},
      {format_f(inf, 8, 1), "Infinity"},
      {format_f(inf, 7, 1), "    Inf"},
      {format_f(inf, 3, 1), "Inf"},
      {format_f(-inf, 9, 1), "-Infinity"},
      {format_f(-inf, 8, 1), "    -Inf"},
      {format_f(-inf, 4, 1), "-Inf"},
      {format_f(-inf, 3, 1), "***"},
      {format_d(inf, 2, 1), "**"},
      {format_e(nan, 3, 1), "NaN"},
      {format_e(nan, 2, 1), "**"},
      {format_e(0.96, 8, 1), " 0.1E+01"},
      {format_d(-1.0, 10, 3), "-0.100D+01"},
      {format_d(-1.0, 9, 3), "*********"},
      {format_d(1.0000000000000001e-101, 9, 3), "0.100-100"},
      {format_d(1.0000000000000001e-101, 8, 3), "********"},
      {format_i(5, 1), "5"},
      {format_i(-5, 1), "*"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A line opens with one blank, integers take 12 columns and reals 24. Texts join directly, but a
// text after a number gets one extra blank: after the 5, the four blanks of "    ZONETYPE" become
// five.
TEST(FreeLine, ItemsAndTheBlankBeforeATextAfterANumber) {
  struct Case {
    FreeLine line;
    const char* expected;
  };
  const Case cases[] = {
      {FreeLine(), " "},
      {FreeLine().text("a").text("b"), " ab"},
      {FreeLine().text("I=").integer(5).text("    ZONETYPE=Ordered"),
       " I=           5     ZONETYPE=Ordered"},
      {FreeLine().text(" Error indicator from GMRES:").integer(0),
       "  Error indicator from GMRES:           0"},
      {FreeLine().text("!Specified # of variables maxia").integer(40).text("is too small"),
       " !Specified # of variables maxia          40 is too small"},
      {FreeLine().integer(1).integer(-2), "            1          -2"},
      {FreeLine().real(1.0).real(-0.5),
       "    1.00000000000000      -0.500000000000000     "},
      {FreeLine().real(0.0).text("x"), "   0.000000000000000E+000 x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.str(), c.expected);
    // The string_view conversion must show the same characters as str().
    EXPECT_EQ(std::string_view(c.line), std::string_view(c.expected));
  }
}

}  // namespace
}  // namespace orm
