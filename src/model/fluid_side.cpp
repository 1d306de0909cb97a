/*
 * Tells where points lie relative to the contours, from winding numbers, and checks that contours
 * nest and run in a way that leaves a consistent fluid side. crossing_rows first sorts the
 * elements into horizontal rows, and both the crossing search and windings_about read only those
 * rows. contour_nesting tests a single point per contour, so its answer holds only where
 * contour_crossing finds no crossing. orientation_fault and fluid_winding work from that nesting,
 * and field_points_in_fluid compares each point's total winding with the fluid's.
 */
#include "model/fluid_side.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace orm {

namespace {

struct Segment2 {
  double xa, ya, xb, yb;
};

Segment2 segment_of(const ModelView& m, int e) {
  const cplx a = m.start_of(e), b = m.end_of(e);
  return {a.real(), a.imag(), b.real(), b.imag()};
}

// Open contours and those of zero area have no inside, so they stay out of the rows and therefore
// out of the crossing and winding tests.
bool counted(const Contours& c, int e) {
  const Contour& k = c.list[c.contour_of[e - 1] - 1];
  return orientation(k) != 0;
}

// Never decreases as y grows, so the rows between those of an element's two ends include the row
// of any level it reaches. The top edge is clamped into the last row: with ymin 0, height 0.5 and
// 4 rows, y = 2 gives 4 and becomes 3. The negated test also sends a NaN to row 0.
int row_of(const CrossingRows& rows, double y) {
  const double r = std::floor((y - rows.ymin) / rows.row_height);
  if (!(r >= 0.0)) return 0;
  return r >= rows.nrows ? rows.nrows - 1 : static_cast<int>(r);
}

// Fills the rows (between rows.ymin and rows.ymax) for a given number of
// them; returns false (leaving them unfilled) when long elements would put
// more than `max_entries` into them.
bool fill_rows(CrossingRows& rows, const ModelView& m, const Contours& c, int nrows, std::size_t max_entries) {
  const double ymax = rows.ymax;
  rows.nrows = nrows;
  // A zero extent takes height 1, so that row_of does not divide by zero.
  rows.row_height = ymax > rows.ymin ? (ymax - rows.ymin) / nrows : 1.0;
  rows.row_start.assign(static_cast<std::size_t>(nrows) + 1, 0);
  std::size_t total = 0;
  for (int e = 1; e <= m.nelem; ++e) {
    if (!counted(c, e)) continue;
    const Segment2 s = segment_of(m, e);
    const int r0 = row_of(rows, std::min(s.ya, s.yb)), r1 = row_of(rows, std::max(s.ya, s.yb));
    total += static_cast<std::size_t>(r1 - r0 + 1);
    if (total > max_entries) return false;
    // Counted one slot ahead, so that the running sum turns counts into starts in place: counts 2,
    // 1, 3 are held as 0, 2, 1, 3 and become 0, 2, 3, 6.
    for (int r = r0; r <= r1; ++r) ++rows.row_start[r + 1];
  }
  for (int r = 0; r < nrows; ++r) rows.row_start[r + 1] += rows.row_start[r];
  rows.entries.assign(total, 0);
  std::vector<int> next(rows.row_start.begin(), rows.row_start.end() - 1);
  // This pass must choose the same elements and rows as the counting pass, or entries would spill
  // into a neighbouring row.
  for (int e = 1; e <= m.nelem; ++e) {
    if (!counted(c, e)) continue;
    const Segment2 s = segment_of(m, e);
    const int r0 = row_of(rows, std::min(s.ya, s.yb)), r1 = row_of(rows, std::max(s.ya, s.yb));
    for (int r = r0; r <= r1; ++r) rows.entries[next[r]++] = e;
  }
  return true;
}

}  // namespace

std::size_t CrossingRows::bytes() const { return (row_start.size() + entries.size()) * sizeof(int); }

namespace {

// Twice the signed area of the triangle a, b, c: positive when c lies left of the direction a to
// b, 0 when the three are on one line.
double orient(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether the segments s and t meet (cross, touch, or overlap on one line),
// and where: the crossing point, or an end of one lying on the other.
bool segments_meet(const Segment2& s, const Segment2& t, cplx& at) {
  const double o1 = orient(s.xa, s.ya, s.xb, s.yb, t.xa, t.ya), o2 = orient(s.xa, s.ya, s.xb, s.yb, t.xb, t.yb);
  const double o3 = orient(t.xa, t.ya, t.xb, t.yb, s.xa, s.ya), o4 = orient(t.xa, t.ya, t.xb, t.yb, s.xb, s.yb);
  // Both ends of one segment strictly on the same side of the other rule out a meeting. A zero is
  // let through, since it means touching.
  if ((o1 > 0.0 && o2 > 0.0) || (o1 < 0.0 && o2 < 0.0) || (o3 > 0.0 && o4 > 0.0) || (o3 < 0.0 && o4 < 0.0))
    return false;
  // Only a bounding-box test, which is enough for a point already known to be on the line of g.
  const auto within = [](double x, double y, const Segment2& g) {
    return std::min(g.xa, g.xb) <= x && x <= std::max(g.xa, g.xb) && std::min(g.ya, g.yb) <= y &&
           y <= std::max(g.ya, g.yb);
  };
  if (o1 == 0.0 && o2 == 0.0) {   // on one line: they meet where their extents overlap
    for (const auto& [x, y, g] : {std::tuple{t.xa, t.ya, s}, std::tuple{t.xb, t.yb, s}, std::tuple{s.xa, s.ya, t},
                                  std::tuple{s.xb, s.yb, t}})
      if (within(x, y, g)) {
        at = cplx(x, y);
        return true;
      }
    return false;
  }
  // For s from (0, 0) to (2, 0) and t from (1, -1) to (1, 1), o3 = 2 and o4 = -2, so r = 0.5 and
  // the point is (1, 0).
  const double d = o3 - o4;   // the crossing divides s in the ratio o3 : -o4
  const double r = d != 0.0 ? o3 / d : 0.0;
  at = cplx(s.xa + r * (s.xb - s.xa), s.ya + r * (s.yb - s.ya));
  return true;
}

}  // namespace

// Sweeps each row from left to right, testing an element only against those whose x extent still
// reaches it. Two elements that meet share the row of the meeting point, so no pair is lost by
// looking within rows.
ContourCrossing contour_crossing(const CrossingRows& rows, const ModelView& m, const Contours& c) {
  ContourCrossing found;
  std::vector<std::pair<int, int>> met;
  std::vector<std::pair<double, int>> order;
  std::vector<int> active;
  for (int r = 0; r < rows.nrows; ++r) {
    order.clear();
    for (int i = rows.row_start[r]; i < rows.row_start[r + 1]; ++i) {
      const Segment2 s = segment_of(m, rows.entries[i]);
      order.emplace_back(std::min(s.xa, s.xb), rows.entries[i]);
    }
    std::sort(order.begin(), order.end());
    active.clear();
    for (const std::pair<double, int>& entry : order) {
      // (Not a structured binding: clang before 16 cannot capture one.)
      const double left = entry.first;
      const int e = entry.second;
      const Segment2 s = segment_of(m, e);
      // Removal is final because left never decreases within a row. The strict comparison keeps
      // elements that just touch.
      std::erase_if(active, [&](int f) {
        const Segment2 t = segment_of(m, f);
        return std::max(t.xa, t.xb) < left;
      });
      for (const int f : active) {
        // Neighbours within one contour meet at their shared node, which is no crossing.
        if (c.contour_of[e - 1] == c.contour_of[f - 1]) continue;
        const Segment2 t = segment_of(m, f);
        cplx at;
        if (std::max(s.ya, s.yb) < std::min(t.ya, t.yb) || std::max(t.ya, t.yb) < std::min(s.ya, s.yb) ||
            !segments_meet(s, t, at))
          continue;
        // Ordered by number, so the same pair found in another row compares equal and is counted
        // once below.
        const std::pair<int, int> pair{std::min(e, f), std::max(e, f)};
        met.push_back(pair);
        // The lowest pair is reported whatever order the sweep meets them in; e == 0 means none
        // has been found yet.
        if (found.e == 0 || pair < std::pair<int, int>{found.e, found.f}) found = {pair.first, pair.second, at, 0};
      }
      active.push_back(e);
    }
  }
  // A pair of elements that spans several rows is met in each of them.
  std::sort(met.begin(), met.end());
  found.pairs = std::unique(met.begin(), met.end()) - met.begin();
  return found;
}

CrossingRows crossing_rows(const ModelView& m, const Contours& c) {
  CrossingRows rows;
  int included = 0;
  double ymin = 0.0, ymax = 0.0;
  for (int e = 1; e <= m.nelem; ++e) {
    if (!counted(c, e)) continue;
    const Segment2 s = segment_of(m, e);
    const double lo = std::min(s.ya, s.yb), hi = std::max(s.ya, s.yb);
    ymin = included == 0 ? lo : std::min(ymin, lo);
    ymax = included == 0 ? hi : std::max(ymax, hi);
    ++included;
  }
  rows.ymin = ymin;
  rows.ymax = ymax;
  // With no rows, the crossing search has nothing to visit and windings_about returns no windings.
  if (included == 0) {
    rows.nrows = 0;
    rows.row_start.assign(1, 0);
    return rows;
  }
  // About four elements per row; fewer rows where long elements (a wall
  // across many rows) would fill them with copies.
  const std::size_t max_entries = 8 * static_cast<std::size_t>(included) + 64;
  // Ends at one row at the latest, where the limit is lifted. For 100 elements that all span the
  // full height the limit is 864: 25 rows need 2500 entries and 12 need 1200, but 6 need 600 and
  // are accepted.
  for (int nrows = std::clamp(included / 4, 1, 1 << 22);; nrows = std::max(1, nrows / 2))
    if (fill_rows(rows, m, c, nrows, nrows == 1 ? SIZE_MAX : max_entries)) break;
  return rows;
}

// Follows a ray from the point towards +x and adds 1 for each element crossing it upwards, -1 for
// each crossing it downwards, per contour. One row is enough, since it lists each counted element
// that reaches the level y.
PointWindings windings_about(const CrossingRows& rows, const ModelView& m, const Contours& c, cplx point, int skip) {
  const double x = point.real(), y = point.imag();
  PointWindings w;
  if (rows.nrows == 0 || y < rows.ymin || y > rows.ymax) return w;
  const int r = row_of(rows, y);
  std::vector<std::pair<int, int>> crossings;
  for (int i = rows.row_start[r]; i < rows.row_start[r + 1]; ++i) {
    const int e = rows.entries[i];
    const int k = c.contour_of[e - 1];
    if (k == skip) continue;
    const Segment2 s = segment_of(m, e);
    // Positive when (x, y) lies to the left of the element's direction.
    const double side = (s.xb - s.xa) * (y - s.ya) - (s.yb - s.ya) * (x - s.xa);
    if (side == 0.0 && std::min(s.xa, s.xb) <= x && x <= std::max(s.xa, s.xb) && std::min(s.ya, s.yb) <= y &&
        y <= std::max(s.ya, s.yb))
      w.on_boundary = true;
    // The lower end counts and the upper does not, so a contour passing upwards through a node at
    // exactly level y is counted once, and a horizontal element not at all.
    if (s.ya <= y && y < s.yb && side > 0.0) crossings.emplace_back(k, 1);
    if (s.yb <= y && y < s.ya && side < 0.0) crossings.emplace_back(k, -1);
  }
  // Sorting brings a contour's crossings together, so that comparing with the last entry is enough
  // to sum them.
  std::sort(crossings.begin(), crossings.end());
  for (const auto& [k, d] : crossings) {
    if (!w.windings.empty() && w.windings.back().first == k)
      w.windings.back().second += d;
    else
      w.windings.emplace_back(k, d);
  }
  // A contour whose crossings cancel does not enclose the point, so those left are its holders.
  std::erase_if(w.windings, [](const std::pair<int, int>& kw) { return kw.second == 0; });
  return w;
}

Nesting contour_nesting(const CrossingRows& rows, const ModelView& m, const Contours& c) {
  const int n = c.count();
  Nesting nest;
  nest.parent.assign(static_cast<std::size_t>(n), 0);
  nest.depth.assign(static_cast<std::size_t>(n), 0);
  std::vector<std::vector<int>> holders(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const Contour& ck = c.list[k - 1];
    if (orientation(ck) == 0) continue;
    // Any point of a contour that crosses no other contour will do: the
    // midpoint of its first element.
    const int e = ck.first_element;
    // The contour itself is skipped because the point lies on it.
    const PointWindings w = windings_about(rows, m, c, m.midpoint(e), k);
    for (const auto& [holder, winding] : w.windings) holders[k - 1].push_back(holder);
    nest.depth[k - 1] = static_cast<int>(holders[k - 1].size());
  }
  // A second pass, since it compares the depths of all holders. For 1 around 2 around 3 the depths
  // are 0, 1, 2, and 3 takes the deeper holder 2 as its parent.
  for (int k = 1; k <= n; ++k)
    for (const int h : holders[k - 1])
      if (nest.parent[k - 1] == 0 || nest.depth[h - 1] > nest.depth[nest.parent[k - 1] - 1]) nest.parent[k - 1] = h;
  return nest;
}

// Accepts outer contours that are all counter-clockwise with clockwise bodies directly inside, or
// clockwise bodies alone. The fault of the lowest-numbered contour is returned and later ones are
// only counted in more.
OrientationFault orientation_fault(const Contours& c, const Nesting& nest) {
  const int n = c.count();
  int outer_ccw = 0;
  for (int k = 1; k <= n; ++k)
    if (nest.parent[k - 1] == 0 && orientation(c.list[k - 1]) > 0) {
      outer_ccw = k;
      break;
    }
  OrientationFault fault;
  for (int k = 1; k <= n; ++k) {
    const int o = orientation(c.list[k - 1]);
    if (o == 0) continue;
    const int p = nest.parent[k - 1];
    OrientationFault f;
    // Tested first, so a contour inside a clockwise one is reported as such whichever way it runs
    // itself.
    if (p != 0 && orientation(c.list[p - 1]) < 0)
      f = {OrientationFault::inside_body, k, p, 0};
    else if (p != 0 && o > 0)
      f = {OrientationFault::body_counter_clockwise, k, p, 0};
    else if (p == 0 && o < 0 && outer_ccw != 0)
      f = {OrientationFault::body_outside_fluid, k, outer_ccw, 0};
    if (f.kind == OrientationFault::none) continue;
    if (fault.kind == OrientationFault::none)
      fault = f;
    else
      ++fault.more;
  }
  return fault;
}

// Inside a counter-clockwise outer contour the fluid has winding 1, and a clockwise body within it
// brings the total to 0. Without such a contour the fluid surrounds the bodies at winding 0, and a
// body's interior has -1.
int fluid_winding(const Contours& c, const Nesting& nest) {
  for (int k = 1; k <= c.count(); ++k)
    if (nest.parent[k - 1] == 0 && orientation(c.list[k - 1]) > 0) return 1;
  return 0;
}

std::vector<std::uint8_t> field_points_in_fluid(const CrossingRows& rows, const ModelView& m, const Contours& c,
                                                int winding_in_fluid, std::span<const double> field_xy) {
  const int nfield = pair_count(field_xy);
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(nfield), 1);
  for (int j = 1; j <= nfield; ++j) {
    const PointWindings w = windings_about(rows, m, c, pair_at(field_xy, j));
    // A point on an element keeps its initial 1 and counts as in the fluid, because its winding is
    // not meaningful there.
    if (w.on_boundary) continue;
    int total = 0;
    for (const auto& kw : w.windings) total += kw.second;
    inside[j - 1] = total == winding_in_fluid ? 1 : 0;
  }
  return inside;
}

}  // namespace orm
