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
  int dim = 0;   // 3 columns per group of two members or more, else 2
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

// The candidates from fine to coarse (see the header), each passed to
// `take` until it returns false.
template <class Take>
void walk_candidates(const ModelView& model, const TreeView& tree, Take&& take) {
  const int n = model.nelem;
  const std::vector<int> label = contour_role_labels(model, tree);
  std::vector<std::int64_t> key(static_cast<std::size_t>(n));
  Grouping last;
  // Pieces of contours inside the cells of each tree level.
  for (int level = std::max(tree.nlevel, 0); level >= 0; --level) {
    const std::vector<int> cell = cells_at_tree_level(tree, n, level);
    for (int p = 0; p < n; ++p) key[p] = static_cast<std::int64_t>(cell[p]) * (4LL * n + 4) + label[p];
    Grouping g = group_by_key(key);
    g.level = level;
    if (last.ngroup > 0 && g.ngroup == last.ngroup) continue;   // nothing merged
    last = g;
    if (!take(static_cast<const Grouping&>(last))) return;
  }
  // Whole groups gathered by the cell of their first member.
  for (int level = std::max(tree.nlevel, 0); level >= 0; --level) {
    const std::vector<int> cell = cells_at_tree_level(tree, n, level);
    std::vector<int> first(static_cast<std::size_t>(last.ngroup), -1);
    for (int p = 0; p < n; ++p)
      if (first[last.group[p]] < 0) first[last.group[p]] = p;
    for (int p = 0; p < n; ++p)
      key[p] = static_cast<std::int64_t>(cell[first[last.group[p]]]) * 4 + label[p] % 4;
    Grouping g = group_by_key(key);
    g.level = level;
    g.by_contour = false;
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
    cs.level = g.level;
    cs.by_contour = g.by_contour;
    last_dim = cs.ndof;
    levels.push_back(std::move(cs));
  };
  walk_candidates(model, tree, [&](const Grouping& g) {
    const bool fits = g.dim <= rule.top_dim;
    if (levels.empty()) {
      // Never gather bodies before every body is a group of its own.
      if (fits || !g.by_contour || g.level == 0 || static_cast<double>(model.nelem) >= rule.first_members * g.ngroup)
        keep(g);
    } else if (fits || g.dim * rule.coarsening <= last_dim) {
      keep(g);
    }
    return !fits || levels.empty();
  });
  return levels;
}

}  // namespace orm
