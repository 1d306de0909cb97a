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

// Largest ratio (source radius + target radius) / distance of the centres at
// which the expansions of a source cell are used for a target cell. Cells of
// one level whose elements stay inside them meet at a ratio of at most
// sqrt(2)/2 (half diagonals about centres two cells apart), and the series
// then gain about a factor 0.55 per order at the closest pair. The small
// margin above sqrt(2)/2 admits elements that overhang their cell by about a
// tenth of its side; a pair beyond it is integrated directly, so strongly
// graded meshes converge with the expansion order like uniform ones. (The
// margin must stay clearly above sqrt(2)/2: at or below it, the closest
// pairs of large cells would all be integrated directly.)
inline constexpr double far_field_ratio = 0.75;

// Whether the moments of a source whose elements lie within rho_s of its
// centre may be turned into a local series for the collocation points of a
// target within r_t of its centre, the centres `dist` apart.
inline bool expansions_converge(double rho_s, double r_t, double dist) {
  return rho_s + r_t <= far_field_ratio * dist;
}

}  // namespace orm
