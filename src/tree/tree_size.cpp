#include "tree/tree_size.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "tree/leaf_rule.hpp"

namespace orm {

namespace {

// A cell of the level being split: its run of `order` and its grid code.
struct CellRun {
  int first = 0, count = 0;
  long long pos = 0;
};

// Moves the elements of run [first, first + m) whose midpoint coordinate
// `comp` is <= v to its front and returns their number (the test of
// partition_by_coordinate; the order inside a quadrant does not change its
// count).
int split_run(std::vector<int>& order, int first, int m, int comp, double v, std::span<const double> elem_mid) {
  const auto begin = order.begin() + first;
  const auto mid = std::partition(begin, begin + m, [&](int e) {   // e 0-based
    return v >= (comp == 0 ? x_of(elem_mid, e + 1) : y_of(elem_mid, e + 1));
  });
  return static_cast<int>(mid - begin);
}

}  // namespace

TreeSize measure_quadtree(std::span<const double> elem_mid, int nelem, const Square& square, int maxel,
                          int nlevmx) {
  TreeSize size;
  std::vector<int> order(static_cast<std::size_t>(std::max(nelem, 0)));
  std::iota(order.begin(), order.end(), 0);
  std::vector<CellRun> level{{0, nelem, 0}}, next;
  const double wx = square.xmax - square.xmin, wy = square.ymax - square.ymin;
  for (int l = 0; l < nlevmx && !level.empty(); ++l) {
    const long long o = 1LL << l;
    const double hx = wx / static_cast<double>(o), hy = wy / static_cast<double>(o);
    next.clear();
    for (const CellRun& c : level) {
      const int d = c.count;
      if (!cell_is_split(d, maxel, l)) continue;
      const long long ix = c.pos % o, iy = c.pos / o;
      const double xc = (static_cast<double>(ix) + 0.5) * hx + square.xmin;
      const double yc = (static_cast<double>(iy) + 0.5) * hy + square.ymin;
      const int n_lo = split_run(order, c.first, d, 1, yc, elem_mid);
      const int n_ll = split_run(order, c.first, n_lo, 0, xc, elem_mid);
      const int n_ul = split_run(order, c.first + n_lo, d - n_lo, 0, xc, elem_mid);
      const int counts[4] = {n_ll, n_lo - n_ll, n_ul, d - n_lo - n_ul};
      int r = c.first;
      for (int q = 0; q < 4; ++q) {
        const int k = counts[q];
        if (k <= 0) continue;
        ++size.cells;
        if (new_cell_is_leaf(k, maxel, l + 1, nlevmx)) {
          ++size.leaves;
          size.block_reals += 4LL * k * k;
        }
        next.push_back({r, k, (2 * ix + q % 2) + (2 * iy + q / 2) * (2 * o)});
        r += k;
      }
    }
    level.swap(next);
  }
  return size;
}

}  // namespace orm
