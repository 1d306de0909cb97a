/*
 * Predicts the cost of a solve for a candidate leaf size by building its quadtree and interaction
 * lists in scratch arrays, counting cells, leaves and pairs, and weighting the counts with fixed
 * costs. The trials run in parallel and are kept in candidate order. The choice is a separate pass
 * over the finished trials, so it does not depend on which thread ended first.
 */
#include "operator/leaf_size.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/interaction_lists.hpp"
#include "tree/leaf_rule.hpp"
#include "tree/quadtree.hpp"

namespace orm {

namespace {

constexpr double near_pair_apply = 25.0, near_pair_integrals = 740.0;
// 3.5 doubles of 8 bytes, midway between the two widths, because the roles that decide the width
// are not looked at here.
constexpr double stored_bytes_per_pair = 28.0;   // 3 or 4 doubles per element pair

double far_pair_work(int p, int pl) {
  // Rounds pl + 1 up to a multiple of 8: pl = 20 gives 24, so with p = 20 a pair costs 2.75 * 21 *
  // 24 + 75 * 42 = 4536.
  const int k = 8 * ((pl + 1 + 7) / 8);
  return 2.75 * (p + 1) * k + 75.0 * (p + pl + 2);
}


LeafSizeTrial try_leaf_size(const ModelView& model, const Square& square, const TreeCapacities& caps, int maxel,
                            int nexp, int nexpl, std::size_t near_budget_bytes) {
  const int n = model.nelem;
  const int ncell_bound = quadtree_cell_bound(n, maxel, caps.nlevmx);
  std::vector<int> elem_order(n), cell_pos(ncell_bound), level_start(caps.nlevmx + 2), cell_first(ncell_bound),
      cell_count(ncell_bound), cell_parent(ncell_bound), leaf_table(1 + 3 * static_cast<std::size_t>(std::max(n, 1)));
  TreeView tree{elem_order, cell_pos, level_start, cell_first, cell_count, cell_parent, 0, maxel, square};
  const Report silent{nullptr, nullptr};
  // The limits passed are the sizes of the scratch arrays, not the run's capacities, so a tree too
  // large for the run can still be built and counted; fits is settled below.
  build_quadtree(model, {maxel, caps.nlevmx, ncell_bound, std::max(n, 1), INT_MAX}, tree, leaf_table, silent);

  LeafSizeTrial t;
  t.maxel = maxel;
  t.cells = last_existing_cell(level_start, tree.nlevel);
  t.leaves = LeafTable{leaf_table}.nleaf();
  double leaf_work = 0.0;
  for (long long k = 1; k <= t.leaves; ++k) {
    // Held as a double so that the cube below cannot overflow an int.
    const double c = tree.count(LeafTable{leaf_table}.cell(static_cast<int>(k)));
    t.block_reals += 4LL * static_cast<long long>(c) * static_cast<long long>(c);
    // A leaf of 10 elements adds 400 block reals and 800 + 5300 / 30, about 977, of work.
    leaf_work += 8.0 * c * c + 5.3 * c * c * c / typical_applications;
  }
  t.fits = t.cells <= caps.ncellmx && t.leaves <= caps.nleafmx && t.block_reals <= caps.nwksz;

  std::vector<double> nodes(static_cast<std::size_t>(t.cells)), points(nodes.size());
  cell_radii(model, tree, nodes, points);
  const InteractionLists lists = build_interaction_lists(tree, leaf_table, CellRadii{nodes, points});
  t.far_pairs = static_cast<long long>(lists.far_cell.size());
  for (int h = 1; h <= lists.ncell; ++h)
    for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k)
      t.near_element_pairs += static_cast<double>(cell_count[h - 1]) * cell_count[lists.near[k].source - 1];

  // Pairs the budget has room for; the rest pay for their integrals at every application, 740
  // against about 50 for a stored pair.
  const double stored = std::min(t.near_element_pairs, static_cast<double>(near_budget_bytes) / stored_bytes_per_pair);
  const double far = far_pair_work(nexp, nexpl);
  t.work = far * static_cast<double>(t.far_pairs) + 2.0 * far * static_cast<double>(t.cells) +
           (near_pair_apply + near_pair_integrals / typical_applications) * stored +
           near_pair_integrals * (t.near_element_pairs - stored) + leaf_work;
  return t;
}

}  // namespace

std::vector<LeafSizeTrial> leaf_size_trials(const ModelView& model, const Square& square, const TreeCapacities& caps,
                                            int nexp, int nexpl, std::size_t near_budget_bytes) {
  constexpr int count = static_cast<int>(std::size(leaf_size_candidates));
  std::vector<LeafSizeTrial> trials(count);
  // Each candidate builds its own tree and lists and writes its own entry.
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < count; ++i)
    trials[i] = try_leaf_size(model, square, caps, leaf_size_candidates[i], nexp, nexpl, near_budget_bytes);
  return trials;
}

int chosen_leaf_size(const std::vector<LeafSizeTrial>& trials) {
  const LeafSizeTrial* best = nullptr;
  // The strict comparison keeps the earlier candidate on a tie.
  for (const LeafSizeTrial& t : trials)
    if (t.fits && (best == nullptr || t.work < best->work)) best = &t;
  return best != nullptr ? best->maxel : smallest_automatic_leaf_size;
}

}  // namespace orm
