#pragma once
// The groups of work-block arrays that the algorithm thinks in: the boundary
// model, the quadtree, the expansions and the constants of the equation.
// Each is a small value holding spans into the block (or copies of its
// scalars), built by one function from the block; procedures that need many
// arrays take these instead of the arrays one by one. The block itself, its
// layout and its accessors stay the one owner of the data.
#include <cstdint>
#include <span>

#include "base/pairs.hpp"
#include "base/series.hpp"
#include "base/work_block.hpp"

namespace orm {

// The root square of the quadtree: the bounding square of the element
// midpoints, grown to 1.05 times their larger extent.
struct Square {
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
};

// The boundary: nodes, elements with their nodes, midpoints (collocation
// points), unit normals and boundary conditions (type x, type y, value x,
// value y). Indexed by node or element number minus one. The contour of
// every element is not in the block: the model checks find the contours
// once (model/contours.hpp) and a run passes their numbers on here; empty
// where nobody did. Nor are the frames of the conditions: an element whose
// flag is set (the Normal-tangential section of input.dat, model/frames.hpp)
// holds its conditions in its normal-tangential frame, its x pair (type x,
// value x) for the component along its normal and its y pair for the one
// along its direction; empty: every element in x and y.
struct ModelView {
  int nelem = 0;
  std::span<double> node_xy;
  std::span<int> elem_nodes;
  std::span<double> elem_mid;
  std::span<double> elem_normal;
  std::span<double> elem_bc;
  std::span<const int> contour_of = {};   // contour number (from 1) of element e at e - 1, or empty
  std::span<const std::uint8_t> frames = {};   // 1 at e - 1 for an element in its normal-tangential frame, or empty
  // In a periodic cell, per element the lattice vector from its second node
  // to the image its end lies on (pairs), or empty: see model/periodic_cell.
  std::span<const double> end_shift = {};

  // Node i and the two nodes of element e (all numbered from 1).
  cplx node(int i) const { return pair_at(node_xy, i); }
  int first_node(int e) const { return elem_nodes[2 * static_cast<std::size_t>(e - 1)]; }
  int second_node(int e) const { return elem_nodes[2 * static_cast<std::size_t>(e - 1) + 1]; }
  // The positions of element e's first and second node.
  cplx start_of(int e) const { return node(first_node(e)); }
  cplx end_of(int e) const {
    return end_shift.empty() ? node(second_node(e)) : node(second_node(e)) + pair_at(end_shift, e);
  }
  // Element e's midpoint (its collocation point) and unit normal.
  cplx midpoint(int e) const { return pair_at(elem_mid, e); }
  cplx normal(int e) const { return pair_at(elem_normal, e); }
  // Whether element e's conditions (and its unknowns) are normal and tangential.
  bool in_frame(int e) const { return !frames.empty() && frames[static_cast<std::size_t>(e - 1)] != 0; }
  // Element e's boundary condition: type codes and prescribed values (the
  // normal and tangential components for an element in its frame).
  double type_x(int e) const { return elem_bc[4 * static_cast<std::size_t>(e - 1)]; }
  double type_y(int e) const { return elem_bc[4 * static_cast<std::size_t>(e - 1) + 1]; }
  cplx prescribed(int e) const {
    return {elem_bc[4 * static_cast<std::size_t>(e - 1) + 2], elem_bc[4 * static_cast<std::size_t>(e - 1) + 3]};
  }
  // Element e's record as the reader and the model builders store it.
  void set_nodes(int e, int first, int second) const {
    elem_nodes[2 * static_cast<std::size_t>(e - 1)] = first;
    elem_nodes[2 * static_cast<std::size_t>(e - 1) + 1] = second;
  }
  void set_condition(int e, double type_x, double type_y, cplx value) const {
    const std::size_t k = 4 * static_cast<std::size_t>(e - 1);
    elem_bc[k] = type_x;
    elem_bc[k + 1] = type_y;
    elem_bc[k + 2] = value.real();
    elem_bc[k + 3] = value.imag();
  }
};

// Which unknown each element carries, per direction: bit 0 (x) and bit 1 (y)
// are set where the velocity is prescribed, so that the traction is the
// unknown and the density of that direction is a traction; clear where the
// traction is prescribed and the velocity is the unknown. Indexed by element
// number minus one. The operator reads its densities by these roles; the
// right-hand side is the same operator under the exchanged roles (the two
// bits flipped), applied to the prescribed values.
//
// Bit 2 (in_frame) set: the element's pair, of the unknowns and of the
// equations, holds the components along its normal n (out of the fluid) and
// along its tangent i n (its direction from the first node to the second),
// and bits 0 and 1 stand for those two directions. As complex numbers the
// global pair of a frame pair p is p n, and the frame pair of a global z is
// z conj(n) (n has unit length).
using Roles = std::span<const std::uint8_t>;
inline constexpr std::uint8_t traction_x = 1, traction_y = 2, in_frame = 4;
inline constexpr std::uint8_t traction_normal = traction_x, traction_tangential = traction_y;

// Whether the normal traction is an unknown of an element with this role: a
// velocity prescribed in both directions, or the normal velocity of an
// element in its frame (the normal densities of model/null_modes.hpp).
inline bool normal_traction_unknown(std::uint8_t role) {
  return (role & in_frame) != 0 ? (role & traction_normal) != 0 : (role & 3) == 3;
}

// A frame pair p (components along n and i n) in global axes, p n, and a
// global pair z in the frame, z conj(n); written out, so that the compiler's
// complex product (with its checks for infinities) is not called.
inline cplx frame_to_global(cplx p, cplx n) {
  return {p.real() * n.real() - p.imag() * n.imag(), p.real() * n.imag() + p.imag() * n.real()};
}
inline cplx global_to_frame(cplx z, cplx n) {
  return {z.real() * n.real() + z.imag() * n.imag(), z.imag() * n.real() - z.real() * n.imag()};
}

// A global pair in the axes of element e's conditions (its normal and
// tangent when it is in its frame, x and y otherwise), and back.
inline cplx to_condition_axes(const ModelView& m, int e, cplx z) {
  return m.in_frame(e) ? global_to_frame(z, m.normal(e)) : z;
}
inline cplx from_condition_axes(const ModelView& m, int e, cplx p) {
  return m.in_frame(e) ? frame_to_global(p, m.normal(e)) : p;
}

// Density pairs and the roles that read them: a vector in tree order, or
// the pairs of one run of elements (the i-th pair for the i-th element).
struct RoleDensities {
  Roles roles;
  std::span<const double> x;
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

  // Cell c's first tree position and its number of elements.
  int first(int c) const { return cell_first[static_cast<std::size_t>(c - 1)]; }
  int count(int c) const { return cell_count[static_cast<std::size_t>(c - 1)]; }
  // The element numbers of cell c, in tree order.
  std::span<const int> run(int c) const {
    return std::span<const int>(elem_order).subspan(static_cast<std::size_t>(first(c) - 1),
                                                    static_cast<std::size_t>(count(c)));
  }
  // Cell c's pairs of a vector in tree order (2 count(c) entries).
  template <class T>
  std::span<T> pairs_of(std::span<T> v, int c) const { return pair_run(v, first(c), count(c)); }
};

// The capacities the quadtree is built within.
struct TreeCapacities {
  int maxel = 0, nlevmx = 0, ncellmx = 0, nleafmx = 0, nwksz = 0;
};

// The series of the quadtree's cells, numbered as the cells: the multipole
// moments (order nexp) and the local series (order nexpl).
struct ExpansionView {
  SeriesTable moments, locals;
};

// Viscosity and the weights of the velocity and traction equations.
struct EquationConstants {
  double visc = 0.0, alpha = 0.0, beta = 0.0;
};

// The leaf table, the front part of the preconditioner's index: entry 1 is
// the number of leaves, then three entries per leaf k (numbered from 1): its
// cell, the offset of its block in prec_blocks (1-based) and the block's
// status (1 filled, 2 factored).
template <class T>
struct LeafTableOf {
  std::span<T> t;
  int nleaf() const { return t[0]; }
  // Whether the table has room for leaf k's three entries.
  bool holds(int k) const { return 3 * static_cast<std::size_t>(k) < t.size(); }
  T& cell(int k) const { return t[3 * static_cast<std::size_t>(k) - 2]; }
  T& offset(int k) const { return t[3 * static_cast<std::size_t>(k) - 1]; }
  T& status(int k) const { return t[3 * static_cast<std::size_t>(k)]; }
};
using LeafTable = LeafTableOf<int>;
using ConstLeafTable = LeafTableOf<const int>;

// The leaf blocks of the preconditioner: the store of the blocks and its
// index table (entry 1 = nleaf, then cell, block offset, block status per
// leaf, then the pivots of every unknown).
struct LeafBlocks {
  std::span<double> prec_blocks;
  std::span<int> prec_index;
  std::span<int> leaf_table;   // the front part of prec_index
  LeafTable table() const { return {leaf_table}; }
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
