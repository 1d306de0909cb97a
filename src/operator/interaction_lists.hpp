#pragma once
// The interaction lists of the quadtree, built once after the tree: for every
// cell of level 2 or deeper, the cells whose moments are translated into its
// local series (far partners) and the cells whose elements act on its
// elements by direct integration (near partners), and for every cell its run
// of children. Stored compactly, one array per kind with the start of each
// cell's part (compressed rows), each cell's partners in increasing cell
// number: the order in which a scan of the level meets them, so that every
// sum of the fast evaluation is taken in one fixed order.
//
// The lists are those of the adaptive fast multipole method (J. Carrier,
// L. Greengard, V. Rokhlin (1988), "A fast adaptive multipole algorithm for
// particle simulations", SIAM J. Sci. Stat. Comput. 9, 669-686): a cell
// meets the children of its parent's neighbours, and a pair of them is
// translated, integrated directly, or left to their children.
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/cell_search.hpp"

namespace orm {

// A near partner A of a target cell H. When A is H itself (a leaf meeting
// itself), leaf_entry is its entry in the leaf table (1-based), else 0.
struct NearPair {
  int source = 0;
  int leaf_entry = 0;
};

// The children of every cell: they carry consecutive numbers, so cell c's
// children are first[c-1] .. first[c-1] + count[c-1] - 1.
struct CellChildren {
  std::vector<int> first, count;
};

struct InteractionLists {
  int ncell = 0;   // cells 1 .. ncell exist
  // Far partners of cell c: far_cell[far_start[c-1] .. far_start[c]-1].
  std::vector<int> far_start, far_cell;
  // Near partners of cell c: near[near_start[c-1] .. near_start[c]-1].
  std::vector<int> near_start;
  std::vector<NearPair> near;
  CellChildren children;
  // Per cell: the radii about its centre of the discs holding every node of
  // its elements and every collocation point (cell_radii.hpp), which decide
  // how far its expansions reach.
  std::vector<double> node_radius, point_radius;
  CellRadii radii() const { return {node_radius, point_radius}; }
  std::size_t bytes() const;

  std::span<const int> far_of(int c) const {
    return std::span<const int>(far_cell).subspan(far_start[c - 1], far_start[c] - far_start[c - 1]);
  }
  std::size_t near_begin(int c) const { return static_cast<std::size_t>(near_start[c - 1]); }
  std::size_t near_end(int c) const { return static_cast<std::size_t>(near_start[c]); }
};

// How a target cell H treats a cell A of its level whose parent is adjacent
// to or equal to H's parent.
enum class PairKind {
  far,          // A's moments are translated into H's local series
  near,         // the elements of A act on those of H directly
  to_children,  // both are split further; their children meet on the next level
};

// A target cell H and a cell A of its level, as the rule below sees them.
struct PairView {
  CellPlace h, a;
  bool h_leaf = false, a_leaf = false, deepest = false;
  double a_node_radius = 0.0;    // A's elements lie within it of A's centre
  double h_point_radius = 0.0;   // H's collocation points lie within it of H's centre
  double pair_elements = 0.0;    // (elements of H) x (elements of A)
  int maxel = 0;
};

// The one rule that decides between expansions and direct integration.
// Cells that are not adjacent are far partners when the expansions converge
// fast enough between where A's elements and H's collocation points lie
// (expansions_converge), and near partners otherwise (integrated directly
// over all their elements; their children never meet). Adjacent cells are
// near partners when one of them is a leaf or the level is the deepest,
// otherwise their children meet again one level down.
PairKind classify_pair(const PairView& p);

// Children runs of every existing cell.
CellChildren cell_children(const TreeView& tree);

// The lists of every cell of the tree, with the radii of every cell
// (cell_radii). A leaf met with itself that is not the leaf the leaf table
// names next stops the run (" icell error"), after a record in
// output_diagnostics.dat.
InteractionLists build_interaction_lists(const TreeView& tree, std::span<const int> leaf_table,
                                         const CellRadii& radii, PartnerSearch search = PartnerSearch::neighbours);

}  // namespace orm
