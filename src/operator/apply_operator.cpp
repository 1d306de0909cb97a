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
// moments of x, then the local series and the result y.
void upward_then_downward(const WorkBlock& wb, const InteractionLists& lists, NearFieldStore* store,
                          std::span<const double> x, std::span<double> y) {
  const ModelView model = model_view(wb);
  const TreeView tree = tree_view(wb);
  const ExpansionView expansions = expansion_view(wb);
  const EquationConstants eq = equation_constants(wb);
  upward_pass(model, tree, expansions, eq, x, lists.radii(), lists.children);
  downward_pass(model, tree, expansions, eq, leaf_blocks(wb), x, y, lists, store);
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

OperatorPlan make_operator_plan(const WorkBlock& wb, std::size_t near_budget_bytes) {
  OperatorPlan plan;
  const TreeView tree = tree_view(wb);
  // Where every cell's elements and collocation points lie decides which
  // pairs the expansions may serve; it is fixed with the tree.
  std::vector<double> nodes(static_cast<std::size_t>(last_existing_cell(tree.level_start, tree.nlevel)));
  std::vector<double> points(nodes.size());
  cell_radii(model_view(wb), tree, nodes, points);
  plan.lists = build_interaction_lists(tree, wb.leaf_table(), CellRadii{nodes, points});
  plan.near_store = plan_near_field_store(plan.lists, near_budget_bytes);
  return plan;
}

void apply_operator(int, std::span<const double> x, std::span<double> y, const WorkBlock& wb, OperatorPlan& plan) {
  upward_then_downward(wb, plan.lists, &plan.near_store, x, y);
}

void apply_operator(int n, std::span<const double> x, std::span<double> y, const WorkBlock& wb) {
  OperatorPlan plan = make_operator_plan(wb, 0);
  apply_operator(n, x, y, wb, plan);
}

void form_right_hand_side(const WorkBlock& wb, std::span<double> b, std::span<double> s) {
  form_right_hand_side(wb, b, s, make_operator_plan(wb, 0));
}

void form_right_hand_side(const WorkBlock& wb, std::span<double> b, std::span<double> s, const OperatorPlan& plan) {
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
  upward_then_downward(wb, plan.lists, nullptr, b, s);

  for (int j = 1; j <= n; ++j) {
    b[2 * (j - 1)] = -s[2 * (j - 1)];
    b[2 * (j - 1) + 1] = -s[2 * (j - 1) + 1];
    swap_codes(elem_bc, j);
  }
}

}  // namespace orm
