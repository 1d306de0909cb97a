/*
 * Turns a test's work block into what the operator code takes: views, a plan, one product or a
 * dense matrix. Both plan builders start from operator_views, and the roles are derived from the
 * model in those views. The dense matrix takes the same steps on a model view of its own, so a
 * test can hold it against the plan.
 */
#include "support/operator_plan.hpp"

#include <vector>

#include "model/roles.hpp"
#include "operator/cell_radii.hpp"
#include "operator/dense_operator.hpp"

namespace orm_test {

orm::OperatorViews operator_views(const orm::WorkBlock& wb, std::span<const std::uint8_t> frames) {
  orm::OperatorViews views{orm::model_view(wb), orm::tree_view(wb), orm::expansion_view(wb),
                           orm::equation_constants(wb)};
  views.model.frames = frames;
  return views;
}

orm::OperatorPlan operator_plan(const orm::WorkBlock& wb, std::size_t near_budget,
                                std::span<const std::uint8_t> frames) {
  const orm::OperatorViews views = operator_views(wb, frames);
  return orm::make_operator_plan(views, wb.leaf_table(), orm::unknown_roles(views.model), near_budget);
}

orm::OperatorPlan operator_plan_with_search(const orm::WorkBlock& wb, orm::PartnerSearch search) {
  orm::OperatorPlan plan;
  plan.v = operator_views(wb);
  plan.roles = orm::unknown_roles(plan.v.model);
  // Sized by the cell capacity ncellmx; cell_radii has to fill both before the interaction lists
  // are built from them.
  std::vector<double> nodes(wb.ncellmx()), points(wb.ncellmx());
  orm::cell_radii(plan.v.model, plan.v.tree, nodes, points);
  plan.lists = orm::build_interaction_lists(plan.v.tree, wb.leaf_table(), orm::CellRadii{nodes, points}, search);
  return plan;
}

void apply_once(const orm::WorkBlock& wb, std::span<const double> x, std::span<double> y) {
  orm::apply_operator(operator_plan(wb), x, y);
}

std::vector<double> dense_operator_of(const orm::WorkBlock& wb, std::span<const std::uint8_t> frames) {
  orm::ModelView model = orm::model_view(wb);
  // Set before the roles are derived, so that the roles and the matrix see the same frames.
  model.frames = frames;
  return orm::dense_operator(model, orm::tree_view(wb), orm::equation_constants(wb), orm::unknown_roles(model));
}

}  // namespace orm_test
