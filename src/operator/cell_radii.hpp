#pragma once
// Where the elements of a cell actually lie. The quadtree places an element
// by its midpoint only, so an element longer than its cell reaches out of
// it: its expansions then converge only farther away than those of a cell
// whose elements stay inside. The radius of the disc about the cell centre
// that holds every node of the cell's elements (a straight element lies in
// any disc that holds its two nodes) measures this; it is formed at every
// application of the operator, in O(elements x levels).
#include <algorithm>
#include <span>

#include "base/views.hpp"

namespace orm {

// Two radii per cell about its centre: the disc holding every node of its
// elements (where the sources lie) and the disc holding their collocation
// points (where the local series is evaluated), cell c at index c - 1.
struct CellRadii {
  std::span<const double> nodes, points;
};

// Fills both radii for every cell of level 2 or deeper (0 for the others and
// for empty cells); each span must hold the cells up to the last cell of the
// deepest level.
void cell_radii(const ModelView& model, const TreeView& tree, std::span<double> nodes, std::span<double> points);

// When the expansions of a source cell are used for a target cell. With the
// sources within rho_s of the source centre, the collocation points within
// r_t of the target centre and the centres d apart, the multipole series
// converges at the points like rho_s / (d - r_t) per order and the local
// series like r_t / (d - rho_s); the larger of the two, q, sets the rate.
// Cells of one level whose elements stay inside them meet at q <= 0.547 at
// the closest (half diagonals about centres two cells apart); elements longer
// than their cell push q towards 1 and beyond.
//
// A pair is integrated directly when q exceeds 0.45, so that the expansions
// gain at least that factor per order wherever the elements lie; graded
// meshes then converge with the order like uniform ones. Two large cells
// (more than 16 maxel^2 element pairs) filled with short elements meet at
// q = 0.547, though, and integrating those directly would cost more than all
// the rest: such pairs keep the expansions up to q = 0.6, which admits
// elements overhanging their cell by about a tenth of its side. (The bounds
// are a balance measured on uniform and graded models: with 0.5 for the
// small pairs a mesh graded 1:1000 has 30 times the error of a uniform one;
// with 0.45 the operator is still faster than before the pairs were checked.)
inline constexpr double far_field_ratio = 0.45;
inline constexpr double far_field_ratio_large_pairs = 0.6;
inline constexpr double large_pair_elements = 16.0;   // times maxel^2

// Whether the moments of a source whose elements lie within rho_s of its
// centre may be turned into a local series for the collocation points of a
// target that lie within r_t of its centre, the centres `dist` apart; the two
// cells hold `pair_elements` = (target elements) x (source elements).
inline bool expansions_converge(double rho_s, double r_t, double dist, double pair_elements, int maxel) {
  if (rho_s + r_t >= dist) return false;
  const double q = std::max(rho_s / (dist - r_t), r_t / (dist - rho_s));
  const bool large = pair_elements > large_pair_elements * maxel * maxel;
  return q <= (large ? far_field_ratio_large_pairs : far_field_ratio);
}

}  // namespace orm
