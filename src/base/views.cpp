/*
 * Each view aliases the block's arrays through spans but copies its scalars, so the sizes must be
 * in the block before a view is built.
 */
#include "base/views.hpp"

namespace orm {

ModelView model_view(const WorkBlock& wb) {
  return {wb.nelem(), wb.node_xy(), wb.elem_nodes(), wb.elem_mid(), wb.elem_normal(), wb.elem_bc()};
}

// nlevel and the square are copies: a view taken before they are stored keeps the old values.
TreeView tree_view(const WorkBlock& wb) {
  return {wb.elem_order(), wb.cell_pos(),   wb.level_start(), wb.cell_first(), wb.cell_count(),
          wb.cell_parent(), wb.nlevel(),    wb.maxel(),       square_of(wb)};
}

TreeCapacities tree_capacities(const WorkBlock& wb) {
  return {wb.maxel(), wb.nlevmx(), wb.ncellmx(), wb.nleafmx(), wb.nwksz()};
}

// Both tables keep first = 1, so with nexp = 15 the moments of cell 3 start at (3 - 1) * 16 = 32.
ExpansionView expansion_view(const WorkBlock& wb) {
  return {{wb.nexp(), wb.moments_z(), wb.moments_zbar()}, {wb.nexpl(), wb.locals_z(), wb.locals_zbar()}};
}

EquationConstants equation_constants(const WorkBlock& wb) { return {wb.visc(), wb.alpha(), wb.beta()}; }

LeafBlocks leaf_blocks(const WorkBlock& wb) { return {wb.prec_blocks(), wb.prec_index(), wb.leaf_table()}; }

SolverArrays solver_arrays(const WorkBlock& wb) {
  return {wb.u_bnd(), wb.t_bnd(), wb.solv_rwork(), wb.kdim(), wb.tol()};
}

Square square_of(const WorkBlock& wb) { return {wb.sq_xmin(), wb.sq_xmax(), wb.sq_ymin(), wb.sq_ymax()}; }

// The const applies to the view, not to the cells it writes.
void store_square(const WorkBlock& wb, const Square& sq) {
  wb.sq_xmin() = sq.xmin;
  wb.sq_xmax() = sq.xmax;
  wb.sq_ymin() = sq.ymin;
  wb.sq_ymax() = sq.ymax;
}

}  // namespace orm
