// The Normal-tangential ranges of input.dat turned into the elements'
// frames, and the ranges a run refuses.
#include "model/frames.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace orm {
namespace {

// Without ranges the result is empty rather than five zeros. Otherwise it holds one flag per
// element, with element e at index e - 1: range 4-5 sets indices 3 and 4. The third number of a
// range is its input line, used in messages.
TEST(ElementFrames, RangesMarkTheirElementsInclusively) {
  EXPECT_TRUE(element_frames({}, 5, "input.dat").empty());
  const std::vector<FrameRange> ranges{{4, 5, 20}, {1, 1, 21}};
  EXPECT_EQ(element_frames(ranges, 6, "input.dat"), (std::vector<std::uint8_t>{1, 0, 0, 1, 1, 0}));
}

TEST(ElementFramesDeathTest, RangesOutsideTheElementsReversedOrOverlappingStopNamingTheLine) {
  struct Case {
    std::vector<FrameRange> ranges;
    const char* message;
  };
  const Case cases[] = {
      {{{0, 3, 12}}, "input.dat, line 12: normal-tangential range 1 \\(elements 0-3\\) reaches beyond the elements "
                     "1..10; give element numbers from 1 to 10"},
      {{{1, 2, 12}, {9, 11, 13}}, "line 13: normal-tangential range 2 \\(elements 9-11\\) reaches beyond"},
      {{{7, 5, 12}}, "line 12: normal-tangential range 1 \\(first 7, last 5\\) ends before it starts; write the "
                     "lower element number first"},
      {{{6, 9, 12}, {1, 2, 13}, {2, 6, 14}},
       "line 14: normal-tangential range 3 \\(elements 2-6\\) shares element 2 with range 2 \\(line 13, elements "
       "1-2\\); name every element in one range only"},
  };
  // The statement runs in a child process, so redirecting stdout there leaves the test's own
  // output alone. The redirection is needed because EXPECT_EXIT matches its pattern against stderr
  // only.
  for (const Case& c : cases)
    EXPECT_EXIT((dup2(2, 1), element_frames(c.ranges, 10, "input.dat")), testing::ExitedWithCode(1), c.message);
}

}  // namespace
}  // namespace orm
