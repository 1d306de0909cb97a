#include "operator/apply_operator.hpp"

#include <cstddef>
#include <vector>

#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/downward_pass.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

namespace {

// One application of the operator under the type codes now in elem_bc: the
// extent of every cell's elements, the moments of x, then the local series
// and the result y. The cell radii are a cache outside the work block, two
// doubles per cell, kept per thread and reused from call to call.
void upward_then_downward(const WorkBlock& wb, std::span<const double> x, std::span<double> y) {
  const ModelView model = model_view(wb);
  const TreeView tree = tree_view(wb);
  const ExpansionView expansions = expansion_view(wb);
  const EquationConstants eq = equation_constants(wb);
  thread_local std::vector<double> nodes, points;
  nodes.resize(static_cast<std::size_t>(last_existing_cell(tree.level_start, tree.nlevel)));
  points.resize(nodes.size());
  cell_radii(model, tree, nodes, points);
  const CellRadii radii{nodes, points};
  upward_pass(model, tree, expansions, eq, x, radii);
  downward_pass(model, tree, expansions, eq, leaf_blocks(wb), x, y, radii);
}

// Exchanges the roles of every element's two type codes: 1.0 (prescribed
// velocity) becomes 2.0, anything else (prescribed traction) becomes 1.0.
void swap_codes(std::span<double> elem_bc, int e) {
  for (int d = 0; d < 2; ++d) {
    double& code = elem_bc[4 * static_cast<std::size_t>(e - 1) + d];
    code = code == 1.0 ? 2.0 : 1.0;
  }
}

}  // namespace

void apply_operator(int, std::span<const double> x, std::span<double> y, const WorkBlock& wb) {
  upward_then_downward(wb, x, y);
}

void form_right_hand_side(const WorkBlock& wb, std::span<double> b, std::span<double> s) {
  const int n = wb.nelem();
  const std::span<double> elem_bc = wb.elem_bc();
  const std::span<const int> elem_order = wb.elem_order();

  // Codes swapped by element number, prescribed values copied by tree position.
  for (int j = 1; j <= n; ++j) {
    s[2 * (j - 1)] = 0.0;
    s[2 * (j - 1) + 1] = 0.0;
    swap_codes(elem_bc, j);
    const std::size_t e = elem_order[j - 1];
    b[2 * (j - 1)] = elem_bc[4 * (e - 1) + 2];
    b[2 * (j - 1) + 1] = elem_bc[4 * (e - 1) + 3];
  }

  // Under the swapped codes every prescribed value is read in its own role.
  upward_then_downward(wb, b, s);

  for (int j = 1; j <= n; ++j) {
    b[2 * (j - 1)] = -s[2 * (j - 1)];
    b[2 * (j - 1) + 1] = -s[2 * (j - 1) + 1];
    swap_codes(elem_bc, j);
  }
}

}  // namespace orm
