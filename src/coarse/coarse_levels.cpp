#include "coarse/coarse_levels.hpp"

#include <algorithm>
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
  int dim = 0;   // at most 6 columns per group (fewer for groups of one or two members)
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
  for (int s : size) g.dim += s >= 3 ? 6 : s == 2 ? 4 : 2;   // an upper bound with the strain columns
  return g;
}

// The finest grouping: every contour (split by roles) cut top-down along
// the tree, a piece being split into its parts in the child cells only when
// every part keeps at least half of `members` elements; so long contours
// (walls) fall into pieces of about `members` elements at whatever depth
// that takes, and small bodies stay whole.
Grouping contour_pieces(const TreeView& tree, std::span<const int> label, int n, double members) {
  std::vector<std::int64_t> piece(label.begin(), label.end());
  std::vector<char> frozen_pos(static_cast<std::size_t>(n), 0);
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

// The candidates from fine to coarse (see the header), each passed to
// `take` until it returns false.
template <class Take>
void walk_candidates(const ModelView& model, const TreeView& tree, double members, Take&& take) {
  const int n = model.nelem;
  const std::vector<int> label = contour_role_labels(model, tree);
  std::vector<std::int64_t> key(static_cast<std::size_t>(n));
  Grouping last = contour_pieces(tree, label, n, members);
  if (!take(static_cast<const Grouping&>(last))) return;
  // Groups gathered by the cell of their first member: pieces of one
  // contour first, then whole groups of any contour with the same roles.
  for (int pass = 0; pass < 2; ++pass)
    for (int level = std::max(tree.nlevel, 0); level >= 0; --level) {
      const std::vector<int> cell = cells_at_tree_level(tree, n, level);
      std::vector<int> first(static_cast<std::size_t>(last.ngroup), -1);
      for (int p = 0; p < n; ++p)
        if (first[last.group[p]] < 0) first[last.group[p]] = p;
      for (int p = 0; p < n; ++p) {
        const std::int64_t c = cell[first[last.group[p]]];
        key[p] = pass == 0 ? c * (4LL * n + 4) + label[p] : c * 4 + label[p] % 4;
      }
      Grouping g = group_by_key(key);
      g.level = level;
      g.by_contour = pass == 0;
      if (g.ngroup == last.ngroup) continue;
      last = g;
      if (!take(static_cast<const Grouping&>(last))) return;
    }
}

}  // namespace

std::vector<CoarseSpace> build_coarse_levels(const ModelView& model, const TreeView& tree,
                                             const CoarseLevelRule& rule) {
  std::vector<CoarseSpace> levels;
  if (model.nelem <= 0) return levels;
  int last_dim = 0;
  const auto keep = [&](const Grouping& g) {
    CoarseSpace cs = coarse_space_from_groups(model, tree, g.group, g.ngroup, true);
    if (rule.linear) add_linear_columns(cs, model);
    // The cluster hierarchy over the groups gets as many grid levels as a
    // quadtree over that many groups would have.
    int depth = 1;
    while ((1LL << (2 * depth)) < cs.ngroup) ++depth;
    cs.level = std::max(g.level, depth + 1);
    cs.by_contour = g.by_contour;
    last_dim = cs.ndof;
    levels.push_back(std::move(cs));
  };
  walk_candidates(model, tree, rule.first_members, [&](const Grouping& g) {
    const bool fits = g.dim <= rule.top_dim;
    if (levels.empty() || fits || g.dim * rule.coarsening <= last_dim) {
      keep(g);
    }
    return !fits || levels.empty();
  });
  return levels;
}

}  // namespace orm
