#include "coarse/coarse_clusters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "operator/batched_translations.hpp"

namespace orm {

namespace {

// Interleaved bits of the grid cell (ix, iy): cells of one coarser cell share
// the leading bits.
std::uint64_t interleave(std::uint32_t ix, std::uint32_t iy) {
  std::uint64_t code = 0;
  for (int b = 0; b < 32; ++b) {
    code |= static_cast<std::uint64_t>((ix >> b) & 1u) << (2 * b);
    code |= static_cast<std::uint64_t>((iy >> b) & 1u) << (2 * b + 1);
  }
  return code;
}

// The cell code of every group centre on the finest grid (2^depth cells a
// side) over the square holding all centres.
std::vector<std::uint64_t> finest_codes(std::span<const cplx> centre, int depth) {
  const std::size_t ng = centre.size();
  double x0 = centre[0].real(), x1 = x0, y0 = centre[0].imag(), y1 = y0;
  for (const cplx& c : centre) {
    x0 = std::min(x0, c.real());
    x1 = std::max(x1, c.real());
    y0 = std::min(y0, c.imag());
    y1 = std::max(y1, c.imag());
  }
  const double side = std::max(x1 - x0, y1 - y0);
  const double cells = std::ldexp(1.0, depth);
  const double scale = side > 0.0 ? cells / side : 0.0;
  const auto cell = [&](double v, double v0) {
    return static_cast<std::uint32_t>(std::clamp(std::floor((v - v0) * scale), 0.0, cells - 1.0));
  };
  std::vector<std::uint64_t> code(ng);
  for (std::size_t g = 0; g < ng; ++g) code[g] = interleave(cell(centre[g].real(), x0), cell(centre[g].imag(), y0));
  return code;
}

// Centre and radius of a cluster from its children's discs: the middle of
// the box holding them, and the disc about it holding them all.
void enclose_children(CoarseClusters& cl, int c) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int k = cl.child_start[c]; k < cl.child_start[c + 1]; ++k) {
    const int ch = cl.child[k];
    const cplx z = cl.centre[ch];
    const double r = cl.radius[ch];
    if (k == cl.child_start[c]) {
      x0 = z.real() - r, x1 = z.real() + r, y0 = z.imag() - r, y1 = z.imag() + r;
    } else {
      x0 = std::min(x0, z.real() - r), x1 = std::max(x1, z.real() + r);
      y0 = std::min(y0, z.imag() - r), y1 = std::max(y1, z.imag() + r);
    }
  }
  cl.centre[c] = cplx(x0 + 0.5 * (x1 - x0), y0 + 0.5 * (y1 - y0));
  double r = 0.0;
  for (int k = cl.child_start[c]; k < cl.child_start[c + 1]; ++k)
    r = std::max(r, std::abs(cl.centre[cl.child[k]] - cl.centre[c]) + cl.radius[cl.child[k]]);
  cl.radius[c] = r > 0.0 ? r : 1.0;
}

// The clusters level by level: groups sorted by their finest cell code, each
// grid level's clusters the runs of equal leading bits.
void build_levels(CoarseClusters& cl, std::span<const cplx> group_centre, std::span<const double> group_radius,
                  int depth) {
  const int ng = static_cast<int>(group_centre.size());
  const std::vector<std::uint64_t> code = finest_codes(group_centre, depth - 1);
  cl.group.resize(static_cast<std::size_t>(ng));
  for (int g = 0; g < ng; ++g) cl.group[g] = g;
  std::stable_sort(cl.group.begin(), cl.group.end(), [&](int a, int b) { return code[a] < code[b]; });

  // Runs of the sorted groups per grid level: [begin, end) into cl.group.
  std::vector<std::vector<std::pair<int, int>>> runs(static_cast<std::size_t>(depth));
  for (int l = 0; l < depth; ++l) {
    const int shift = 2 * (depth - 1 - l);
    for (int a = 0; a < ng;) {
      int b = a + 1;
      while (b < ng && (code[cl.group[b]] >> shift) == (code[cl.group[a]] >> shift)) ++b;
      runs[l].push_back({a, b});
      a = b;
    }
  }
  cl.level_start.assign(1, 0);
  for (int l = 0; l < depth; ++l) cl.level_start.push_back(cl.level_start.back() + static_cast<int>(runs[l].size()));
  cl.level_start.push_back(cl.level_start.back() + ng);
  const int nc = cl.level_start.back();
  cl.parent.assign(static_cast<std::size_t>(nc), -1);
  cl.group_begin.assign(static_cast<std::size_t>(nc), 0);
  cl.group_end.assign(static_cast<std::size_t>(nc), 0);
  cl.centre.assign(static_cast<std::size_t>(nc), cplx(0.0, 0.0));
  cl.radius.assign(static_cast<std::size_t>(nc), 1.0);
  for (int l = 0; l < depth; ++l)
    for (std::size_t k = 0; k < runs[l].size(); ++k) {
      const int c = cl.level_start[l] + static_cast<int>(k);
      cl.group_begin[c] = runs[l][k].first;
      cl.group_end[c] = runs[l][k].second;
    }
  for (int pos = 0; pos < ng; ++pos) {
    const int c = cl.group_cluster(cl.group[pos]);
    cl.group_begin[c] = pos;
    cl.group_end[c] = pos + 1;
    cl.centre[c] = group_centre[cl.group[pos]];
    cl.radius[c] = group_radius[cl.group[pos]];
  }

  // Children: the clusters of the next level whose runs lie inside.
  cl.child_start.assign(static_cast<std::size_t>(nc) + 1, 0);
  cl.child.clear();
  int next_child = 0;
  for (int c = 0; c < nc; ++c) {
    cl.child_start[c] = static_cast<int>(cl.child.size());
    const int l = static_cast<int>(std::upper_bound(cl.level_start.begin(), cl.level_start.end(), c) -
                                   cl.level_start.begin()) - 1;
    if (l + 1 > depth) continue;   // a group
    if (l + 1 == depth) {
      for (int pos = cl.group_begin[c]; pos < cl.group_end[c]; ++pos) cl.child.push_back(cl.group_cluster(cl.group[pos]));
    } else {
      // Both levels' runs are in the sorted order: the children are the next
      // consecutive clusters of level l + 1.
      if (c == cl.level_start[l]) next_child = cl.level_start[l + 1];
      while (next_child < cl.level_start[l + 2] && cl.group_end[next_child] <= cl.group_end[c])
        cl.child.push_back(next_child++);
    }
    for (int k = cl.child_start[c]; k < static_cast<int>(cl.child.size()); ++k) cl.parent[cl.child[k]] = c;
  }
  cl.child_start[nc] = static_cast<int>(cl.child.size());
  for (int l = depth - 1; l >= 0; --l)
    for (int c = cl.level_start[l]; c < cl.level_start[l + 1]; ++c) enclose_children(cl, c);
}

// Compressed rows of (target, source) pairs, each row ascending.
void to_rows(std::vector<std::pair<int, int>>& pairs, int nrow, std::vector<int>& start, std::vector<int>& col) {
  std::sort(pairs.begin(), pairs.end());
  start.assign(static_cast<std::size_t>(nrow) + 1, 0);
  col.resize(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    ++start[pairs[k].first + 1];
    col[k] = pairs[k].second;
  }
  for (int r = 0; r < nrow; ++r) start[r + 1] += start[r];
}

}  // namespace

std::size_t CoarseClusters::bytes() const {
  return sizeof(int) * (level_start.size() + parent.size() + child_start.size() + child.size() + group.size() +
                        group_begin.size() + group_end.size() + far_start.size() + far.size() + close_start.size() +
                        close.size()) +
         sizeof(cplx) * (centre.size() + far_log.size() + far_shift.size() + close_shift.size()) +
         sizeof(int) * close_shift_start.size() + sizeof(double) * radius.size() + far_order.size();
}

int far_pair_order(double ratio, double accuracy, int order) {
  const double want = ratio > 0.0 ? std::ceil(std::log(accuracy) / std::log(ratio)) : 1.0;
  return std::clamp(static_cast<int>(want), 2, order);
}

CoarseClusters build_coarse_clusters(std::span<const cplx> group_centre, std::span<const double> group_radius,
                                     const ClusterRule& rule) {
  CoarseClusters cl;
  cl.ngroup = static_cast<int>(group_centre.size());
  if (cl.ngroup == 0) return cl;
  const int depth = std::clamp(rule.grid_levels, 1, 20);
  build_levels(cl, group_centre, group_radius, depth);

  // Descend from (root, root): apart pairs are far, the rest split into
  // their children's pairs; pairs of groups not apart are close. In a
  // periodic cell, from (root, root shifted) for every near shift as well
  // (shift 0 first): a cluster may then meet an image of itself.
  struct Pair {
    int a, b, s;   // target, source, index of the shift (0: none)
  };
  std::vector<cplx> shift{cplx(0.0, 0.0)};
  shift.insert(shift.end(), rule.shifts.begin(), rule.shifts.end());
  std::vector<Pair> far_pairs, close_pairs, level, next;
  for (int s = 0; s < static_cast<int>(shift.size()); ++s) level.push_back({0, 0, s});
  for (int l = 0; l <= depth; ++l) {
    next.clear();
    for (const auto& [a, b, s] : level) {
      const double reach = cl.radius[a] + cl.radius[b],
                   dist = std::abs(s == 0 ? cl.centre[a] - cl.centre[b] : cl.centre[a] - cl.centre[b] - shift[s]);
      if ((a != b || s != 0) && reach < rule.separation * dist) {
        far_pairs.push_back({a, b, s});
      } else if (l == depth) {
        close_pairs.push_back({a - cl.group_cluster(0), b - cl.group_cluster(0), s});
      } else {
        for (int i = cl.child_start[a]; i < cl.child_start[a + 1]; ++i)
          for (int j = cl.child_start[b]; j < cl.child_start[b + 1]; ++j) next.push_back({cl.child[i], cl.child[j], s});
      }
    }
    std::swap(level, next);
  }
  const auto by_pair = [](const Pair& x, const Pair& y) {
    return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.s < y.s;
  };
  std::sort(far_pairs.begin(), far_pairs.end(), by_pair);
  std::sort(close_pairs.begin(), close_pairs.end(), by_pair);
  std::vector<std::pair<int, int>> far_ab, close_ab;
  for (const Pair& p : far_pairs) far_ab.push_back({p.a, p.b});
  to_rows(far_ab, cl.ncluster(), cl.far_start, cl.far);
  const bool periodic = !rule.shifts.empty();
  if (periodic) {
    for (const Pair& p : far_pairs) cl.far_shift.push_back(shift[static_cast<std::size_t>(p.s)]);
    // One close pair per pair of groups, with every shift at which they are close.
    cl.close_shift_start.push_back(0);
    for (std::size_t k = 0; k < close_pairs.size(); ++k) {
      const Pair& p = close_pairs[k];
      if (k == 0 || p.a != close_pairs[k - 1].a || p.b != close_pairs[k - 1].b) {
        if (k > 0) cl.close_shift_start.push_back(static_cast<int>(cl.close_shift.size()));
        close_ab.push_back({p.a, p.b});
      }
      cl.close_shift.push_back(shift[static_cast<std::size_t>(p.s)]);
    }
    cl.close_shift_start.push_back(static_cast<int>(cl.close_shift.size()));
    if (close_pairs.empty()) cl.close_shift_start.assign(1, 0);
    cl.far_images = true;
  } else {
    for (const Pair& p : close_pairs) close_ab.push_back({p.a, p.b});
  }
  to_rows(close_ab, cl.ngroup, cl.close_start, cl.close);

  cl.far_order.resize(cl.far.size());
  cl.far_log.resize(cl.far.size());
  for (int a = 0; a < cl.ncluster(); ++a)
    for (int k = cl.far_start[a]; k < cl.far_start[a + 1]; ++k) {
      const int b = cl.far[k];
      const double ratio = (cl.radius[a] + cl.radius[b]) / std::abs(cl.far_displacement(a, k));
      cl.far_order[k] = static_cast<unsigned char>(far_pair_order(ratio, rule.accuracy, rule.order));
      cl.far_log[k] = displacement_log(cl.far_displacement(a, k));
    }
  return cl;
}

}  // namespace orm
