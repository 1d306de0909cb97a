#include "coarse/coarse_levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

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
// every part keeps at least half of `members` elements; so long contours
// (walls) fall into pieces of about `members` elements at whatever depth
// that takes, and small bodies stay whole.
Grouping contour_pieces(const TreeView& tree, std::span<const int> label, std::span<const char> cut, int n,
                        double members) {
  std::vector<std::int64_t> piece(label.begin(), label.end());
  // Contours short enough to stay whole are never split.
  std::vector<char> frozen_pos(static_cast<std::size_t>(n), 0);
  for (int p = 0; p < n; ++p) frozen_pos[p] = cut[p] ? 0 : 1;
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
      if (parts[piece[p]] > 1 && 2.0 * smallest[piece[p]] < members) {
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

// Per tree position: 1 when its contour (label) has more elements than a
// body kept whole on the finest level (8 x `members`), so it is cut into pieces.
std::vector<char> cut_contours(std::span<const int> label, double members) {
  std::unordered_map<int, int> size;
  for (int l : label) ++size[l];
  std::vector<char> cut(label.size());
  for (std::size_t p = 0; p < label.size(); ++p) cut[p] = size[label[p]] > 8.0 * members ? 1 : 0;
  return cut;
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
void walk_candidates(const ModelView& model, const TreeView& tree, Roles roles, double members, Take&& take) {
  const int n = model.nelem;
  const std::vector<int> label = contour_role_labels(model, tree, roles);
  const std::vector<char> cut = cut_contours(label, members);
  std::vector<std::int64_t> key(static_cast<std::size_t>(n));
  Grouping last = contour_pieces(tree, label, cut, n, members);
  if (!take(static_cast<const Grouping&>(last))) return;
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
          if (cut[p]) small[last.group[p]] = 0;
      for (int p = 0; p < n; ++p) {
        const int g = last.group[p];
        const std::int64_t c = cell[first[g]];
        key[p] = pass == 0 ? c * (4LL * n + 4) + label[p]
                 : small[g] ? c * 4 + label[p] % 4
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
    CoarseSpace cs =
        coarse_space_from_groups(model, tree, roles, g.group, g.ngroup, true, normal ? rule.normal_beta : 0.0);
    // The cluster hierarchy over the groups gets as many grid levels as a
    // quadtree over that many groups would have.
    int depth = 1;
    while ((1LL << (2 * depth)) < cs.ngroup) ++depth;
    cs.level = std::max(g.level, depth + 1);
    cs.by_contour = g.by_contour;
    last_dim = cs.ndof;
    levels.push_back(std::move(cs));
  };

  // When the pieces of contours in the cells of some tree level fit the top,
  // every body already has columns of its own there: the whole hierarchy is
  // that one level, the deepest such level (with its groups split into their
  // parts of the next deeper level while they fit, when `fill` is set).
  const std::vector<int> label = contour_role_labels(model, tree, roles);
  const auto pieces_at = [&](int level) {
    const std::vector<int> cell = cells_at_tree_level(tree, model.nelem, level);
    std::vector<std::int64_t> key(static_cast<std::size_t>(model.nelem));
    for (int p = 0; p < model.nelem; ++p)
      key[p] = static_cast<std::int64_t>(cell[p]) * (4LL * model.nelem + 4) + label[p];
    Grouping g = group_by_key(key);
    g.level = level;
    return g;
  };
  Grouping deeper;
  for (int level = std::max(tree.nlevel, 0); level >= 0; --level) {
    Grouping g = pieces_at(level);
    if (g.dim <= rule.top_dim) {
      const Grouping& one = deeper.ngroup > 0 && rule.fill ? fill_to_limit(deeper, g, rule.top_dim) : g;
      keep(one, true);
      // The bodies' normal columns while the dense matrix stays within the
      // cap, if need be one tree level up (100 cylinders of 12 elements with
      // the generator's beta: 11 iterations against 19 without them); else
      // none.
      if (levels.back().ndof > rule.top_dim && level > 0) {
        levels.clear();
        keep(pieces_at(level - 1), true);
      }
      if (levels.back().ndof > rule.top_dim) {
        levels.clear();
        keep(one, false);
      }
      return levels;
    }
    deeper = std::move(g);
  }

  if (!rule.hierarchy) {
    levels.push_back(build_coarse_space(model, tree, roles, rule.top_dim));
    return levels;
  }

  // Otherwise (more bodies than the top can hold separately) the finest
  // level gives every body its own columns, and coarser levels gather them
  // up to the top, always filled up to its limit from the level below it:
  // the top is the one exact solve of the inner cycle (10^4 cylinders: the
  // solve took 2.2 times as long with the plain gathered top, 912 columns
  // against 2496).
  Grouping previous;
  walk_candidates(model, tree, roles, rule.first_members, [&](const Grouping& g) {
    const bool fits = g.dim <= rule.top_dim;
    if (fits && previous.ngroup > 0) {
      keep(fill_to_limit(previous, g, rule.top_dim), false);
    } else if (levels.empty() || fits || g.dim * rule.coarsening <= last_dim) {
      keep(g, levels.empty());
    }
    previous = g;
    return !fits;
  });
  return levels;
}

}  // namespace orm
