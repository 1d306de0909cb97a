/*
 * Turns ranges of element numbers into one flag per element, 1 for those held in the
 * normal-tangential frame. Each range is first checked by itself in the given order, then the
 * ranges are compared with each other through a sorted list of their indices, and only then are
 * the flags filled. The first fault stops the run, so the filling relies on ranges that are in
 * bounds and disjoint.
 */
#include "model/frames.hpp"

#include <algorithm>
#include <string>

#include "base/fatal.hpp"

namespace orm {

namespace {

std::string range_text(const FrameRange& r) {
  return r.first == r.last ? "element " + std::to_string(r.first)
                           : "elements " + std::to_string(r.first) + "-" + std::to_string(r.last);
}

// A range read from a file names its line; one given otherwise (a model
// made in code) its number alone.
[[noreturn]] void stop_at(std::string_view source, const FrameRange& r, std::size_t k, const std::string& problem) {
  // The parenthesis opened here is closed inside `problem`, so every caller's text must contain
  // the matching ")".
  fatal_stop(" " + std::string(source) + (r.line > 0 ? ", line " + std::to_string(r.line) : std::string()) +
             ": normal-tangential range " + std::to_string(k + 1) + " (" + problem);
}

}  // namespace

std::vector<std::uint8_t> element_frames(std::span<const FrameRange> ranges, int nelem, std::string_view source) {
  if (ranges.empty()) return {};
  const std::string all = "1.." + std::to_string(nelem);
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const FrameRange& r = ranges[k];
    if (r.first > r.last)
      stop_at(source, r, k, "first " + std::to_string(r.first) + ", last " + std::to_string(r.last) +
                                ") ends before it starts; write the lower element number first");
    // first <= last holds by now, so these two tests bound both ends of the range.
    if (r.first < 1 || r.last > nelem)
      stop_at(source, r, k, range_text(r) + ") reaches beyond the elements " + all +
                                "; give element numbers from 1 to " + std::to_string(nelem));
  }
  // Overlaps: the ranges by their first element, each against the one before.
  std::vector<std::size_t> order(ranges.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorting indices instead of ranges keeps each range's original number for the message.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return ranges[a].first < ranges[b].first; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::size_t a = std::min(order[i - 1], order[i]), b = std::max(order[i - 1], order[i]);
    const FrameRange& ra = ranges[a];
    const FrameRange& rb = ranges[b];
    // Comparing neighbours is enough: the first overlap stops the run, so the ranges before are
    // disjoint and the previous one reaches furthest. Ranges 1-10 and 5-8 give max first 5 <= min
    // last 8, so they share 5-8.
    if (std::max(ra.first, rb.first) > std::min(ra.last, rb.last)) continue;
    const FrameRange shared{std::max(ra.first, rb.first), std::min(ra.last, rb.last), 0};
    stop_at(source, rb, b, range_text(rb) + ") shares " + range_text(shared) + " with range " + std::to_string(a + 1) +
                               " (" + (ra.line > 0 ? "line " + std::to_string(ra.line) + ", " : std::string()) +
                               range_text(ra) + "); name every element in one range only");
  }
  std::vector<std::uint8_t> frames(static_cast<std::size_t>(nelem), 0);
  // Range 3-5 sets indices 2, 3 and 4; the end position is exclusive.
  for (const FrameRange& r : ranges)
    std::fill(frames.begin() + (r.first - 1), frames.begin() + r.last, std::uint8_t{1});
  return frames;
}

}  // namespace orm
