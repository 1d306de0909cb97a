#include "field/field_point_tree.hpp"

#include <algorithm>
#include <cmath>

namespace orm {

namespace {

// No cell is split below this level: points that coincide (or nearly) would
// otherwise split for ever; such a leaf simply holds more points.
constexpr int deepest_level = 40;

struct Positions {
  std::span<const double> xy;
  cplx origin;
  // Point j (0-based, as in the tree order) relative to the origin.
  cplx at(int j) const { return pair_at(xy, j + 1) - origin; }
};

// The disc about the cell's centre holding its points.
double radius_of_points(const Positions& pos, std::span<const int> run, cplx centre) {
  double r2 = 0.0;
  for (const int j : run) r2 = std::max(r2, std::norm(pos.at(j) - centre));
  return std::sqrt(r2);
}

// Splits cell c (side 2 h) into its non-empty quadrants, lower-left,
// lower-right, upper-left, upper-right, appended to the cells; a point on
// a dividing line goes to the lower or left side. Stable partitions keep
// the points of a quadrant in their order.
void split_point_cell(const Positions& pos, PointTree& t, int c, double h) {
  const PointCell cell = t.cells[static_cast<std::size_t>(c)];
  const auto run = std::span<int>(t.order).subspan(static_cast<std::size_t>(cell.first),
                                                    static_cast<std::size_t>(cell.count));
  const double xc = cell.centre.real(), yc = cell.centre.imag();
  const auto lower = [&](int j) { return pos.at(j).imag() <= yc; };
  const auto left = [&](int j) { return pos.at(j).real() <= xc; };
  const auto mid = std::stable_partition(run.begin(), run.end(), lower);
  const auto lower_mid = std::stable_partition(run.begin(), mid, left);
  const auto upper_mid = std::stable_partition(mid, run.end(), left);
  const decltype(run.begin()) bounds[5] = {run.begin(), lower_mid, mid, upper_mid, run.end()};
  const double half = 0.5 * h;
  t.cells[static_cast<std::size_t>(c)].child_first = static_cast<int>(t.cells.size());
  for (int q = 0; q < 4; ++q) {
    const int count = static_cast<int>(bounds[q + 1] - bounds[q]);
    if (count == 0) continue;
    PointCell child;
    child.centre = cell.centre + cplx(q % 2 == 0 ? -half : half, q / 2 == 0 ? -half : half);
    child.half_diagonal = half * std::sqrt(2.0);
    child.first = cell.first + static_cast<int>(bounds[q] - run.begin());
    child.count = count;
    child.parent = c;
    child.point_radius = radius_of_points(pos, std::span<const int>(bounds[q], bounds[q + 1]), child.centre);
    t.cells.push_back(child);
    ++t.cells[static_cast<std::size_t>(c)].nchild;
  }
}

}  // namespace

PointTree build_point_tree(std::span<const double> xy, cplx origin, int max_points) {
  const int nfield = pair_count(xy);
  PointTree t;
  t.level_start = {0};
  if (nfield <= 0) {
    t.level_start.push_back(0);
    return t;
  }
  const Positions pos{xy, origin};
  t.order.resize(static_cast<std::size_t>(nfield));
  double xmin = pos.at(0).real(), xmax = xmin, ymin = pos.at(0).imag(), ymax = ymin;
  for (int j = 0; j < nfield; ++j) {
    t.order[static_cast<std::size_t>(j)] = j;
    const cplx z = pos.at(j);
    xmin = std::min(xmin, z.real());
    xmax = std::max(xmax, z.real());
    ymin = std::min(ymin, z.imag());
    ymax = std::max(ymax, z.imag());
  }
  // The bounding square, grown a little so that no point lies on its edge;
  // never of zero size, even for one point.
  const double scale = std::max({std::fabs(xmin), std::fabs(xmax), std::fabs(ymin), std::fabs(ymax), 1e-300});
  double h = 0.5 * std::max(xmax - xmin, ymax - ymin) * 1.0001;
  h = std::max(h, 1e-12 * scale);
  PointCell root;
  root.centre = cplx(0.5 * (xmin + xmax), 0.5 * (ymin + ymax));
  root.half_diagonal = h * std::sqrt(2.0);
  root.count = nfield;
  root.point_radius = radius_of_points(pos, t.order, root.centre);
  t.cells.push_back(root);
  t.level_start.push_back(1);
  for (int l = 0; l < deepest_level; ++l, h *= 0.5) {
    const int first = t.level_start[static_cast<std::size_t>(l)], last = t.level_start[static_cast<std::size_t>(l) + 1];
    for (int c = first; c < last; ++c)
      if (t.cells[static_cast<std::size_t>(c)].count > max_points) split_point_cell(pos, t, c, h);
    if (static_cast<int>(t.cells.size()) == last) break;
    t.level_start.push_back(static_cast<int>(t.cells.size()));
  }
  return t;
}

}  // namespace orm
