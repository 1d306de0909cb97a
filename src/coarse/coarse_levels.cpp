#include "coarse/coarse_levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "base/bins.hpp"
#include "model/contours.hpp"

namespace orm {

namespace {

// A grouping of the tree positions: group of every position, numbered in
// order of first appearance, and the tree level it was formed at.
struct Grouping {
  std::vector<int> group;
  int ngroup = 0;
  int level = 0;
  bool by_contour = true;
  int dim = 0;   // columns: three per group of two members or more, two otherwise
};

// Groups from one key per position, numbered by first appearance along the
// tree order (so the numbering does not depend on hashing).
Grouping group_by_key(const std::vector<std::int64_t>& key) {
  Grouping g;
  g.group.resize(key.size());
  std::unordered_map<std::int64_t, int> id;
  id.reserve(key.size() / 4 + 1);
  std::vector<int> size;
  for (std::size_t p = 0; p < key.size(); ++p) {
    const auto [it, fresh] = id.try_emplace(key[p], static_cast<int>(size.size()));
    if (fresh) size.push_back(0);
    g.group[p] = it->second;
    ++size[it->second];
  }
  g.ngroup = static_cast<int>(size.size());
  for (int s : size) g.dim += s >= 2 ? 3 : 2;
  return g;
}

// The finest grouping: every contour (split by roles) cut top-down along
// the tree, a piece being split into its parts in the child cells only when
// every part keeps at least half of its `members` elements (a value per
// tree position, the same on one contour); so long contours fall into
// pieces of about `members` elements at whatever depth that takes. Contours
// whose members are 0 stay whole.
Grouping contour_pieces(const TreeView& tree, std::span<const int> label, std::span<const double> members, int n) {
  std::vector<std::int64_t> piece(label.begin(), label.end());
  std::vector<char> frozen_pos(static_cast<std::size_t>(n), 0);
  for (int p = 0; p < n; ++p) frozen_pos[p] = members[p] > 0.0 ? 0 : 1;
  for (int level = 1; level <= std::max(tree.nlevel, 0); ++level) {
    const std::vector<int> cell = cells_at_tree_level(tree, n, level);
    std::vector<std::int64_t> key(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) key[p] = frozen_pos[p] ? -1 - piece[p] : piece[p] * (4LL * n + 4) + cell[p];
    // Sizes of the parts, and per piece whether it may be split.
    std::unordered_map<std::int64_t, int> part_size;
    for (int p = 0; p < n; ++p)
      if (!frozen_pos[p]) ++part_size[key[p]];
    std::unordered_map<std::int64_t, int> smallest, parts;
    for (int p = 0; p < n; ++p) {
      if (frozen_pos[p]) continue;
      const int sz = part_size[key[p]];
      const auto [it, fresh] = smallest.try_emplace(piece[p], sz);
      if (!fresh) it->second = std::min(it->second, sz);
    }
    for (const auto& [k, sz] : part_size) ++parts[k / (4LL * n + 4)];
    bool any = false;
    for (int p = 0; p < n; ++p) {
      if (frozen_pos[p]) continue;
      if (parts[piece[p]] > 1 && 2.0 * smallest[piece[p]] < members[p]) {
        frozen_pos[p] = 1;   // splitting would leave a part too small
        continue;
      }
      any = true;
    }
    // Renumber: split pieces by (piece, cell), frozen ones keep their piece.
    for (int p = 0; p < n; ++p) piece[p] = frozen_pos[p] ? -1 - piece[p] : key[p];
    std::vector<std::int64_t> dense_key(piece.begin(), piece.end());
    const Grouping g = group_by_key(dense_key);
    for (int p = 0; p < n; ++p) piece[p] = g.group[p];
    if (!any) break;
  }
  Grouping g = group_by_key(piece);
  g.level = std::max(tree.nlevel, 0);
  return g;
}

// Per element: its distance to the nearest midpoint of an element of
// another contour, looked for within `reach` (beyond it: reach). The
// midpoints are binned in square cells of side `reach`, so every search
// looks at nine cells.
std::vector<double> distance_to_other_contours(const ModelView& model, std::span<const int> contour_of,
                                               std::span<const char> wanted, double reach) {
  const int n = model.nelem;
  std::vector<double> dist(static_cast<std::size_t>(n), reach);
  if (!(reach > 0.0)) return dist;
  const auto cell = [reach](double v) { return bin_index(v, reach); };
  const auto key = [](long long i, long long j) { return i * 0x100000LL + j; };
  std::unordered_map<long long, std::vector<int>> bins;
  for (int e = 1; e <= n; ++e) {
    const cplx m = model.midpoint(e);
    bins[key(cell(m.real()), cell(m.imag()))].push_back(e);
  }
  for (int e = 1; e <= n; ++e) {
    if (!wanted[static_cast<std::size_t>(e - 1)]) continue;
    const cplx m = model.midpoint(e);
    const long long ci = cell(m.real()), cj = cell(m.imag());
    double best = reach;
    for (long long di = -1; di <= 1; ++di)
      for (long long dj = -1; dj <= 1; ++dj) {
        const auto it = bins.find(key(ci + di, cj + dj));
        if (it == bins.end()) continue;
        for (const int f : it->second)
          if (contour_of[static_cast<std::size_t>(f - 1)] != contour_of[static_cast<std::size_t>(e - 1)])
            best = std::min(best, std::abs(model.midpoint(f) - m));
      }
    dist[static_cast<std::size_t>(e - 1)] = best;
  }
  return dist;
}

// Per tree position: the size of the pieces its contour (label) is cut
// into, 0 for a body kept whole. A body is a closed contour running
// clockwise (the fluid outside it). A wall's pieces are short where another
// contour comes close (a piece of wall next to a body carries what the body
// does to it in its uniform and rotation columns only while it is not much
// longer than its distance to the body: 1,000 cylinders in a box of coarse
// walls took 27 iterations with pieces of 16 elements, 10 with 4).
std::vector<double> piece_members(const ModelView& model, const TreeView& tree, std::span<const int> label,
                                  const CoarseLevelRule& rule) {
  const int n = model.nelem;
  const Contours contours = find_contours(model);
  std::unordered_map<int, int> size;
  for (int l : label) ++size[l];
  std::vector<char> wall(static_cast<std::size_t>(n), 0);
  double longest = 0.0;
  for (int e = 1; e <= n; ++e) {
    const Contour& c = contours.list[static_cast<std::size_t>(contours.contour_of[static_cast<std::size_t>(e - 1)] - 1)];
    wall[static_cast<std::size_t>(e - 1)] = c.closed && c.signed_area < 0.0 ? 0 : 1;
    if (wall[static_cast<std::size_t>(e - 1)]) longest = std::max(longest, std::abs(model.end_of(e) - model.start_of(e)));
  }
  // A piece of wall_members_far elements needs its nearest other contour
  // no closer than half its length.
  const std::vector<double> dist =
      distance_to_other_contours(model, contours.contour_of, wall, 0.5 * rule.wall_members_far * longest);
  std::vector<double> members(label.size(), 0.0);
  for (std::size_t p = 0; p < label.size(); ++p) {
    const int e = tree.elem_order[p];
    if (wall[static_cast<std::size_t>(e - 1)]) {
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      members[p] = std::clamp(std::floor(2.0 * dist[static_cast<std::size_t>(e - 1)] / len), rule.wall_members,
                              rule.wall_members_far);
    } else {
      members[p] = size[label[p]] > rule.whole_body ? rule.body_members : 0.0;
    }
  }
  return members;
}

// The larger side of the box holding the midpoints of every group's members.
std::vector<double> group_extents(const ModelView& model, const TreeView& tree, const Grouping& g) {
  const std::size_t ng = static_cast<std::size_t>(g.ngroup);
  std::vector<double> x0(ng, 1e300), x1(ng, -1e300), y0(ng, 1e300), y1(ng, -1e300), extent(ng, 0.0);
  for (std::size_t p = 0; p < g.group.size(); ++p) {
    const int k = g.group[p];
    const cplx m = model.midpoint(tree.elem_order[p]);
    x0[k] = std::min(x0[k], m.real());
    x1[k] = std::max(x1[k], m.real());
    y0[k] = std::min(y0[k], m.imag());
    y1[k] = std::max(y1[k], m.imag());
  }
  for (std::size_t k = 0; k < ng; ++k) extent[k] = std::max(x1[k] - x0[k], y1[k] - y0[k]);
  return extent;
}

// The candidates from fine to coarse (see the header), each passed to
// `take` until it returns false.
template <class Take>
void walk_candidates(const ModelView& model, const TreeView& tree, std::span<const int> label,
                     std::span<const double> members, Grouping last, Take&& take) {
  const int n = model.nelem;
  std::vector<std::int64_t> key(static_cast<std::size_t>(n));
  // Groups gathered by the cell of their first member: first whole bodies
  // only, every piece of a cut contour (wall) left on its own; then pieces
  // of one contour; then whole groups of any contour with the same roles.
  // The wall pieces' columns stay in the coarser levels as long as they fit:
  // their normal (pressure-like) densities give the smallest eigenvalues of
  // the level operator, which gathering them into longer pieces loses.
  for (int pass : {2, 0, 1})
    for (int level = std::max(tree.nlevel, 0); level >= 0; --level) {
      const std::vector<int> cell = cells_at_tree_level(tree, n, level);
      std::vector<int> first(static_cast<std::size_t>(last.ngroup), -1);
      for (int p = 0; p < n; ++p)
        if (first[last.group[p]] < 0) first[last.group[p]] = p;
      // Groups of different contours are gathered only when they fit in a
      // cell of the level (bodies), never a long piece of wall with the
      // bodies beside it.
      std::vector<char> small(static_cast<std::size_t>(last.ngroup), 1);
      if (pass != 0) {
        const double side = std::ldexp(tree.square.xmax - tree.square.xmin, -level);
        const std::vector<double> extent = group_extents(model, tree, last);
        for (int g = 0; g < last.ngroup; ++g) small[g] = extent[g] <= side ? 1 : 0;
      }
      if (pass == 2)
        for (int p = 0; p < n; ++p)
          if (members[p] > 0.0) small[last.group[p]] = 0;
      for (int p = 0; p < n; ++p) {
        const int g = last.group[p];
        const std::int64_t c = cell[first[g]];
        key[p] = pass == 0 ? c * (static_cast<std::int64_t>(role_labels) * n + role_labels) + label[p]
                 : small[g] ? c * role_labels + label[p] % role_labels
                            : -1 - static_cast<std::int64_t>(g);
      }
      Grouping g = group_by_key(key);
      g.level = level;
      g.by_contour = pass == 0;
      if (g.ngroup == last.ngroup) continue;
      last = g;
      if (!take(static_cast<const Grouping&>(last))) return;
    }
}

// Between a grouping too large for the top (fine) and the first that fits
// (coarse, nested in it): the coarse groups split back into their fine parts,
// largest group first (most members, then group order: long walls before
// gathered bodies), while the dimension stays within `limit`. So the top keeps as many groups of the
// finer level (bodies of their own) as the dense factorisation allows.
Grouping fill_to_limit(const Grouping& fine, const Grouping& coarse, int limit) {
  const std::size_t n = fine.group.size();
  const auto cols = [](int members) { return members >= 2 ? 3 : 2; };
  std::vector<int> fine_size(static_cast<std::size_t>(fine.ngroup), 0), coarse_size(static_cast<std::size_t>(coarse.ngroup), 0);
  for (std::size_t p = 0; p < n; ++p) {
    ++fine_size[fine.group[p]];
    ++coarse_size[coarse.group[p]];
  }
  // Added columns when coarse group c is split into its fine parts.
  std::vector<long long> added(static_cast<std::size_t>(coarse.ngroup), 0);
  std::vector<char> counted(static_cast<std::size_t>(fine.ngroup), 0);
  for (std::size_t p = 0; p < n; ++p)
    if (!counted[fine.group[p]]) {
      counted[fine.group[p]] = 1;
      added[coarse.group[p]] += cols(fine_size[fine.group[p]]);
    }
  long long dim = 0;
  for (int c = 0; c < coarse.ngroup; ++c) {
    added[c] -= cols(coarse_size[c]);
    dim += cols(coarse_size[c]);
  }
  std::vector<int> order(static_cast<std::size_t>(coarse.ngroup));
  for (int c = 0; c < coarse.ngroup; ++c) order[c] = c;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return coarse_size[a] > coarse_size[b]; });
  std::vector<char> split(static_cast<std::size_t>(coarse.ngroup), 0);
  for (int c : order) {
    if (added[c] <= 0 || dim + added[c] > limit) continue;
    split[c] = 1;
    dim += added[c];
  }
  std::vector<std::int64_t> key(n);
  for (std::size_t p = 0; p < n; ++p)
    key[p] = split[coarse.group[p]] ? 2LL * fine.group[p] + 1 : 2LL * coarse.group[p];
  Grouping g = group_by_key(key);
  g.level = coarse.level;
  g.by_contour = coarse.by_contour;
  return g;
}

}  // namespace

std::vector<CoarseSpace> build_coarse_levels(const ModelView& model, const TreeView& tree, Roles roles,
                                             const CoarseLevelRule& rule) {
  std::vector<CoarseSpace> levels;
  if (model.nelem <= 0) return levels;
  int last_dim = 0;
  const auto keep = [&](const Grouping& g, bool normal) {
    CoarseSpace cs = coarse_space_from_groups(model, tree, roles, g.group, g.ngroup, true,
                                              NormalColumns{normal && rule.normal_columns, rule.normal_beta});
    // The cluster hierarchy over the groups gets as many grid levels as a
    // quadtree over that many groups would have.
    int depth = 1;
    while ((1LL << (2 * depth)) < cs.ngroup) ++depth;
    cs.level = std::max(g.level, depth + 1);
    cs.by_contour = g.by_contour;
    last_dim = cs.ndof;
    levels.push_back(std::move(cs));
  };

  // The finest level: every small body whole, every other contour in short
  // pieces. Its groups are the smoother's blocks as well (their columns and
  // the blocks take what the other leaves), so it is the finest level
  // whatever the number of bodies; when it fits the top, it is the only one.
  const std::vector<int> label = contour_role_labels(model, tree, roles);
  const std::vector<double> members = piece_members(model, tree, label, rule);
  const Grouping finest = contour_pieces(tree, label, members, model.nelem);
  keep(finest, true);
  if (levels.back().ndof <= rule.top_dim) return levels;

  if (!rule.hierarchy) {
    levels.clear();
    levels.push_back(build_coarse_space(model, tree, roles, rule.top_dim));
    return levels;
  }

  // Otherwise (more bodies than the top can hold separately) coarser levels
  // gather the finest level's groups up to the top, always filled up to its
  // limit from the level below it: the top is the one exact solve of the
  // inner cycle (10^4 cylinders: the solve took 2.2 times as long with the
  // plain gathered top, 912 columns against 2496).
  Grouping previous = finest;
  walk_candidates(model, tree, label, members, finest, [&](const Grouping& g) {
    const bool fits = g.dim <= rule.top_dim;
    if (fits) {
      keep(fill_to_limit(previous, g, rule.top_dim), false);
    } else if (g.dim * rule.coarsening <= last_dim) {
      keep(g, false);
    }
    previous = g;
    return !fits;
  });
  return levels;
}

}  // namespace orm
