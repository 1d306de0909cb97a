#pragma once
// The groups of work-block arrays that the algorithm thinks in: the boundary
// model, the quadtree, the expansions and the constants of the equation.
// Each is a small value holding spans into the block (or copies of its
// scalars), built by one function from the block; procedures that need many
// arrays take these instead of the arrays one by one. The block itself, its
// layout and its accessors stay the one owner of the data.
#include <span>

#include "base/work_block.hpp"

namespace orm {

// The root square of the quadtree: the bounding square of the element
// midpoints, grown to 1.05 times their larger extent.
struct Square {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

// The boundary: nodes, elements with their nodes, midpoints (collocation
// points), unit normals and boundary conditions (type x, type y, value x,
// value y). Indexed by node or element number minus one.
struct ModelView {
  int nelem = 0;
  std::span<double> node_xy;
  std::span<int> elem_nodes;
  std::span<double> elem_mid;
  std::span<double> elem_normal;
  std::span<double> elem_bc;
};

// The quadtree: element order (tree position -> element number), cell
// tables, first cell of every level, the deepest level, the leaf size and
// the root square.
struct TreeView {
  std::span<int> elem_order;
  std::span<int> cell_pos, level_start, cell_first, cell_count, cell_parent;
  int nlevel = 0;
  int maxel = 0;
  Square square;
};

// The capacities the quadtree is built within.
struct TreeCapacities {
  int maxel = 0, nlevmx = 0, ncellmx = 0, nleafmx = 0, nwksz = 0;
};

// Multipole moments (nexp + 1 coefficients per cell) and local series
// (nexpl + 1 per cell), cell after cell.
struct ExpansionView {
  int nexp = 0, nexpl = 0;
  std::span<cplx> moments_z, moments_zbar, locals_z, locals_zbar;
};

// Viscosity and the weights of the velocity and traction equations.
struct EquationConstants {
  double visc = 0.0, alpha = 0.0, beta = 0.0;
};

// The leaf blocks of the preconditioner and their table (entry 1 = nleaf,
// then cell, block offset, block status per leaf).
struct LeafBlocks {
  std::span<double> prec_blocks;
  std::span<int> leaf_table;
};

ModelView model_view(const WorkBlock& wb);
TreeView tree_view(const WorkBlock& wb);
TreeCapacities tree_capacities(const WorkBlock& wb);
ExpansionView expansion_view(const WorkBlock& wb);
EquationConstants equation_constants(const WorkBlock& wb);
LeafBlocks leaf_blocks(const WorkBlock& wb);

// The square's four scalars in the block.
Square square_of(const WorkBlock& wb);
void store_square(const WorkBlock& wb, const Square& sq);

}  // namespace orm
