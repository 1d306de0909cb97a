#pragma once
// The leaf size (maxel) chosen for the model when the user leaves it to the
// program.
//
// Larger leaves mean fewer cells, so fewer translations of series (each
// O(p^2)), but more element pairs integrated directly (the near field grows
// with the square of the leaf size) and larger blocks for the
// preconditioner. Where the balance lies depends on how the elements fill
// the plane: many small bodies give every cell a full interaction list and
// favour large leaves; long contours favour small ones. So every candidate
// size is tried on the model itself: its quadtree and interaction lists are
// built aside, and the work of a solve is predicted from what they count,
// in units of one instruction of this machine (measured with callgrind and
// perf on the benchmark channels at p = 20):
//   far pair (moments to local):   2.75 (p+1) K + 75 (p + p_L + 2),  K = p_L + 1 rounded up to 8
//   cell (moment and local shift): twice that
//   near element pair:              25 per application (the stored product, bound by memory)
//                                 + 740 once (its integrals, filling the store), or
//                                   740 per application beyond the store's budget
//   leaf of c elements:             8 c^2 per application (block solve) + 5.3 c^3 once (LU)
// with the one-time work spread over typical_applications applications.
// The smallest predicted work wins; sizes whose tree would exceed the
// capacities of the run are passed over.
#include <cstddef>
#include <vector>

#include "base/run_block.hpp"
#include "base/views.hpp"

namespace orm {

inline constexpr int leaf_size_candidates[] = {smallest_automatic_leaf_size, 8, 10, 12, 16, 20, 24, 32,
                                               largest_automatic_leaf_size};
inline constexpr double typical_applications = 30.0;

struct LeafSizeTrial {
  int maxel = 0;
  long long cells = 0, leaves = 0, far_pairs = 0, block_reals = 0;
  double near_element_pairs = 0.0;
  double work = 0.0;   // predicted, instructions per application
  bool fits = false;   // within the run's capacities
};

// The trial of every candidate on the model (midpoints, nodes and square
// known) with the run's capacities (caps.maxel is ignored), orders and
// near-field budget. The candidates are shared among the OpenMP threads.
std::vector<LeafSizeTrial> leaf_size_trials(const ModelView& model, const Square& square, const TreeCapacities& caps,
                                            int nexp, int nexpl, std::size_t near_budget_bytes);

// The candidate of least predicted work among those that fit; the smallest
// candidate when none fits (its tree build then reports the capacity).
int chosen_leaf_size(const std::vector<LeafSizeTrial>& trials);

}  // namespace orm
