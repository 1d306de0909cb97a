// output_summary.json: strings escaped so that any title gives valid JSON,
// numbers in the shortest round-trip form or null, and the contour table.
#include "output/summary_file.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Checks the JSON text built by orm::json_string, orm::json_number and orm::summary_json. The
// first test covers single strings and numbers; the second fills a RunSummary and searches the
// full text for fragments, so it fixes their spelling and key order but not the whole layout.
TEST(SummaryFile, StringsAndNumbers) {
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"plain title", "\"plain title\""},
      {"a \"quoted\" \\ path", "\"a \\\"quoted\\\" \\\\ path\""},
      {"tab\there\x01", "\"tab\\u0009here\\u0001\""},
      {"Stra\xC3\x9F" "e \xE2\x86\x92 ok", "\"Stra\xC3\x9F" "e \xE2\x86\x92 ok\""},   // valid UTF-8 kept
      {"Latin-1 \xDF and a lone \xC3", "\"Latin-1 \\u00df and a lone \\u00c3\""},    // not UTF-8: escaped bytes
      {"surrogate \xED\xA0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
  };
  for (const Case& c : cases) EXPECT_EQ(orm::json_string(c.text), c.json) << c.text;
  EXPECT_EQ(orm::json_number(0.1), "0.1");
  EXPECT_EQ(orm::json_number(-2.5e-300), "-2.5e-300");
  EXPECT_EQ(orm::json_number(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(orm::json_number(-std::numeric_limits<double>::infinity()), "null");
}

TEST(SummaryFile, ContourTableAndTitle) {
  orm::RunSummary s;
  // The 60 trailing blanks must be gone from the title, as must the leading blank of the warning
  // below.
  s.title = "Two \"bodies\"" + std::string(60, ' ');
  s.nelem = 8;
  s.contours.resize(2);
  s.contours[0] = {1, 4, true, 1.0, 4.0, 0.5, 0.5};
  s.contours[1] = {5, 4, false, 0.0, 3.0, 2.0, 0.0};
  // Loads pair with contours by index; the infinite fy of the second must come out as null.
  s.loads = {{1.5, -2.0, 0.25}, {0.0, std::numeric_limits<double>::infinity(), 0.0}};
  s.warnings = {" input.dat: warning: something"};
  const std::string j = orm::summary_json(s);
  EXPECT_NE(j.find("\"title\": \"Two \\\"bodies\\\"\",\n"), std::string::npos) << j;
  EXPECT_NE(j.find("{\"contour\": 1, \"first_element\": 1, \"elements\": 4, \"closed\": true, \"orientation\": "
                   "\"counter-clockwise\", \"area\": 1, \"fx\": 1.5, \"fy\": -2, \"torque\": 0.25, \"cx\": 0.5, "
                   "\"cy\": 0.5, \"length\": 4}"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"orientation\": \"none\", \"area\": 0, \"fx\": 0, \"fy\": null"), std::string::npos) << j;
  EXPECT_NE(j.find("\"warnings\": [\n    \"input.dat: warning: something\"\n  ]"), std::string::npos) << j;
}

}  // namespace
