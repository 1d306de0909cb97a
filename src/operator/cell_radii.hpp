#pragma once
// Where the elements of a cell actually lie. The quadtree places an element
// by its midpoint only, so an element longer than its cell reaches out of
// it: its expansions then converge only farther away than those of a cell
// whose elements stay inside. The radius of the disc about the cell centre
// that holds every node of the cell's elements (a straight element lies in
// any disc that holds its two nodes) measures this, once per tree.
#include <span>

#include "base/views.hpp"

namespace orm {

// node_radius[c - 1] := the radius about the centre of cell c of the disc
// holding every node of its elements, for every cell of level 2 or deeper
// (0 for the others and for empty cells). node_radius must hold the cells
// up to the last cell of the deepest level.
void node_disc_radii(const ModelView& model, const TreeView& tree, std::span<double> node_radius);

// When the expansions of a source cell are used for a target cell: the ratio
// (source radius + target radius) / distance of the centres bounds the rate
// at which the series converge. Cells of one level whose elements stay inside
// them meet at a ratio of at most sqrt(2)/2 (half diagonals about centres two
// cells apart); elements longer than their cell push it up to 1 and beyond.
//
// A pair is integrated directly when its ratio exceeds 0.65, so that every
// expansion gains at least about that factor per order wherever the elements
// lie; graded meshes then converge with the order like uniform ones. Two
// large cells (more than 16 maxel^2 element pairs) filled with short
// elements meet at ratios up to sqrt(2)/2, though, and integrating those
// directly would cost more than all the rest: such pairs keep the expansions
// up to 0.75. (The bounds are a balance measured on uniform and graded
// models: 0.6 for all small pairs costs 15 % more time per application, 0.75
// for all leaves graded meshes 15 times the error of uniform ones.)
inline constexpr double far_field_ratio = 0.65;
inline constexpr double far_field_ratio_large_pairs = 0.75;
inline constexpr double large_pair_elements = 16.0;   // times maxel^2

// Whether the moments of a source whose elements lie within rho_s of its
// centre may be turned into a local series for the collocation points of a
// target within r_t of its centre, the centres `dist` apart; the two cells
// hold `pair_elements` = (target elements) x (source elements).
inline bool expansions_converge(double rho_s, double r_t, double dist, double pair_elements, int maxel) {
  const bool large = pair_elements > large_pair_elements * maxel * maxel;
  return rho_s + r_t <= (large ? far_field_ratio_large_pairs : far_field_ratio) * dist;
}

}  // namespace orm
