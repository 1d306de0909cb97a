#pragma once
// The groups of work-block arrays that the algorithm thinks in: the boundary
// model, the quadtree, the expansions and the constants of the equation.
// Each is a small value holding spans into the block (or copies of its
// scalars), built by one function from the block; procedures that need many
// arrays take these instead of the arrays one by one. The block itself, its
// layout and its accessors stay the one owner of the data.
#include <cstdint>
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

// Which unknown each element carries, per direction: bit 0 (x) and bit 1 (y)
// are set where the velocity is prescribed, so that the traction is the
// unknown and the density of that direction is a traction; clear where the
// traction is prescribed and the velocity is the unknown. Indexed by element
// number minus one. The operator reads its densities by these roles; the
// right-hand side is the same operator under the exchanged roles (every bit
// flipped), applied to the prescribed values.
using Roles = std::span<const std::uint8_t>;
inline constexpr std::uint8_t traction_x = 1, traction_y = 2;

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

// The leaf blocks of the preconditioner: the store of the blocks and its
// index table (entry 1 = nleaf, then cell, block offset, block status per
// leaf, then the pivots of every unknown).
struct LeafBlocks {
  std::span<double> prec_blocks;
  std::span<int> prec_index;
  std::span<int> leaf_table;   // the front part of prec_index
};

// The unknowns of the boundary system: the right-hand side (then the
// velocities), the unknowns (then the tractions), the solver's real
// workspace, and the run's restart length and tolerance.
struct SolverArrays {
  std::span<double> u_bnd, t_bnd;
  std::span<double> solv_rwork;
  int kdim = 0;
  double tol = 0.0;
};

ModelView model_view(const WorkBlock& wb);
TreeView tree_view(const WorkBlock& wb);
TreeCapacities tree_capacities(const WorkBlock& wb);
ExpansionView expansion_view(const WorkBlock& wb);
EquationConstants equation_constants(const WorkBlock& wb);
LeafBlocks leaf_blocks(const WorkBlock& wb);
SolverArrays solver_arrays(const WorkBlock& wb);

// The square's four scalars in the block.
Square square_of(const WorkBlock& wb);
void store_square(const WorkBlock& wb, const Square& sq);

}  // namespace orm
