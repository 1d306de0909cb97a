// The optional sections after the field points: read in any order, headings
// recognised by their words, anything else ignored as before.
#include "model/model_sections.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace orm {
namespace {

// Writes the text to an anonymous temporary file and rewinds it, since reading would otherwise
// start at the end of what was written. The reader is given the name "input.dat", which the stop
// messages expected below begin with.
ModelSections sections_of(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  InputReader in("input.dat", f);
  return read_model_sections(in);
}

TEST(ModelSections, AbsentOrRemarksReadAsNothing) {
  // The numbers "1 2 3" follow no recognised heading, so they are passed over like any remark,
  // without a warning.
  for (const char* text : {"", "\n\n", "--- end of the model ---\n1 2 3\n", "remarks\r\n\r\n"}) {
    const ModelSections s = sections_of(text);
    EXPECT_TRUE(s.empty()) << text;
    EXPECT_TRUE(s.warnings.empty()) << text;
  }
}

TEST(ModelSections, EverySectionInAnyOrder) {
  const ModelSections s = sections_of(
      "a remark\n"
      "normal-tangential ranges: label first last\n"
      "1 5 9\n"
      "Free bodies: label element fx fy torque\r\n"
      "1   601   0.0  -1.0  0.0\r\n"
      "\r\n"
      "2   617   0.5,  0, 1D-1   remark\n"
      "PERIODIC cell\n"
      "1.0 2.0 -1.0 0.0\n");
  ASSERT_EQ(s.free_bodies.size(), 2u);
  EXPECT_EQ(s.free_bodies[0].element, 601);
  EXPECT_EQ(s.free_bodies[0].fy, -1.0);
  EXPECT_EQ(s.free_bodies[1].element, 617);
  EXPECT_EQ(s.free_bodies[1].fx, 0.5);
  EXPECT_EQ(s.free_bodies[1].torque, 0.1);
  EXPECT_EQ(s.free_bodies[1].line, 7);
  ASSERT_EQ(s.normal_tangential.size(), 1u);
  EXPECT_EQ(s.normal_tangential[0].first, 5);
  EXPECT_EQ(s.normal_tangential[0].last, 9);
  // The periodic record has no label: its four numbers are all values, so ly is the second and gx
  // the third.
  ASSERT_EQ(s.periodic.size(), 1u);
  EXPECT_EQ(s.periodic[0].ly, 2.0);
  EXPECT_EQ(s.periodic[0].gx, -1.0);
  EXPECT_TRUE(s.warnings.empty());
}

TEST(ModelSections, NearMissHeadingIsARemarkWithAWarning) {
  // The singular "body" misses the heading, so the record below it is dropped as well; the warning
  // is the only trace of the lost section.
  const ModelSections s = sections_of("Free body: label element fx fy torque\n1 601 0 -1 0\n");
  EXPECT_TRUE(s.free_bodies.empty());
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_NE(s.warnings[0].find("line 1: warning: \"Free body: label element fx fy torque\" is taken as a remark"),
            std::string::npos)
      << s.warnings[0];
}

TEST(ModelSectionsDeathTest, UnreadableRecordsStopNamingTheLine) {
  // The stop's message goes to the console: the child sends it to stderr.
  EXPECT_EXIT((dup2(2, 1), sections_of("Free bodies\n1 601 0 -1\n")), testing::ExitedWithCode(1),
              "input.dat, line 2: unexpected end of file, expected torque of free body 1");
  // One cell is allowed, so the second record stops the run at its own line, 3, even though it is
  // well formed.
  EXPECT_EXIT((dup2(2, 1), sections_of("Periodic\n1 1 0 0\n2 2 0 0\n")), testing::ExitedWithCode(1),
              "input.dat, line 3: a second record of the periodic cell");
  // A record cut short would take the next one's label as its last value.
  EXPECT_EXIT((dup2(2, 1), sections_of("Free bodies\n1 601 0 -1.0\n2 617 0 -1 0\n")), testing::ExitedWithCode(1),
              "input.dat, line 2: free body 1 is cut short \\(its values are label element fx fy torque\\); a "
              "record of a section stands on one line");
}

}  // namespace
}  // namespace orm
