#include "operator/apply_operator.hpp"

#include <cstddef>
#include <utility>

#include "model/roles.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/downward_pass.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

namespace {

// The rows of the elements in their frames: the global pairs the passes
// left turned into each element's normal and tangent.
void turn_rows_to_frames(const OperatorPlan& plan, std::span<double> y) {
  const ModelView& model = plan.v.model;
  const std::span<const int> order = plan.v.tree.elem_order;
  for (const int p : plan.frame_rows) set_pair(y, p, global_to_frame(pair_at(y, p), model.normal(order[p - 1])));
}

// One application: the moments of x, then the local series and the result y.
void upward_then_downward(const OperatorPlan& plan, Roles roles, std::span<const double> x, std::span<double> y) {
  const RoleDensities d[1] = {{roles, x}};
  upward_pass(plan, d);
  downward_pass(plan, roles, x, y);
  turn_rows_to_frames(plan, y);
}

}  // namespace

std::size_t OperatorPlan::bytes() const {
  return roles.size() + sizeof(int) * frame_rows.size() + lists.bytes() + near_store.bytes() + couplings.bytes() +
         periodic.bytes();
}

OperatorPlan make_operator_plan(const OperatorViews& views, std::span<const int> leaf_table,
                                std::vector<std::uint8_t> roles, std::size_t near_budget_bytes,
                                const PeriodicCell* cell) {
  OperatorPlan plan;
  plan.v = views;
  plan.roles = std::move(roles);
  const TreeView& tree = views.tree;
  for (int p = 1; p <= views.model.nelem; ++p)
    if ((plan.roles[tree.elem_order[p - 1] - 1] & in_frame) != 0) plan.frame_rows.push_back(p);
  // Where every cell's elements and collocation points lie decides which
  // pairs the expansions may serve; it is fixed with the tree.
  std::vector<double> nodes(static_cast<std::size_t>(last_existing_cell(tree.level_start, tree.nlevel)));
  std::vector<double> points(nodes.size());
  cell_radii(views.model, tree, nodes, points);
  plan.lists = build_interaction_lists(tree, leaf_table, CellRadii{nodes, points});
  plan.near_store =
      build_near_field_store(plan.lists, views.model, tree, views.eq, plan.roles, near_budget_bytes);
  if (cell != nullptr)
    plan.periodic =
        build_periodic_images(*cell, views.model, tree, views.expansions, views.eq, plan.lists, plan.roles);
  return plan;
}

void apply_operator(const OperatorPlan& plan, std::span<const double> x, std::span<double> y) {
  upward_then_downward(plan, plan.roles, x, y);
  apply_couplings(plan.couplings, x, y);
}

void apply_operator(const OperatorPlan& plan, Roles roles, std::span<const double> x, std::span<double> y) {
  upward_then_downward(plan, roles, x, y);
}

void form_right_hand_side(const OperatorPlan& plan, std::span<double> b, std::span<double> s) {
  const int n = plan.v.model.nelem;
  const std::span<const int> elem_order = plan.v.tree.elem_order;
  // The prescribed values by tree position.
  for (int j = 1; j <= n; ++j) set_pair(b, j, plan.v.model.prescribed(elem_order[j - 1]));
  const std::vector<std::uint8_t> exchanged = exchanged_roles(plan.roles);
  upward_then_downward(plan, exchanged, b, s);
  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(n); ++i) b[i] = -s[i];
}

}  // namespace orm
