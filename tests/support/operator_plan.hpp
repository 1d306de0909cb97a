#pragma once
// The operator's plan for a test block: its views, the roles of its type
// codes and a near-field store within `near_budget` bytes (0: none).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/work_block.hpp"
#include "operator/apply_operator.hpp"

namespace orm_test {

// The views of the block; `frames` (ModelView::frames) puts elements in
// their normal-tangential frames.
orm::OperatorViews operator_views(const orm::WorkBlock& wb, std::span<const std::uint8_t> frames = {});
orm::OperatorPlan operator_plan(const orm::WorkBlock& wb, std::size_t near_budget = 0,
                                std::span<const std::uint8_t> frames = {});

// A plan without a store whose interaction lists find the partners as
// `search` says.
orm::OperatorPlan operator_plan_with_search(const orm::WorkBlock& wb, orm::PartnerSearch search);

// y := A x with a plan made for this one application (no store).
void apply_once(const orm::WorkBlock& wb, std::span<const double> x, std::span<double> y);

// The dense matrix of the block's model under the roles of its type codes
// (and frames).
std::vector<double> dense_operator_of(const orm::WorkBlock& wb, std::span<const std::uint8_t> frames = {});

}  // namespace orm_test
