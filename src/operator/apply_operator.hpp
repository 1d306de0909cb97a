#pragma once
// The matrix-vector product of the boundary system (one upward and one
// downward pass) and the right-hand side (the same operator under exchanged
// boundary-condition roles, applied to the prescribed values and negated).
#include <cstddef>
#include <span>

#include "base/work_block.hpp"
#include "operator/interaction_lists.hpp"
#include "operator/near_field_store.hpp"

namespace orm {

// What the operator keeps from one application to the next, outside the work
// block: the interaction lists of the tree and the near-field store.
struct OperatorPlan {
  InteractionLists lists;
  NearFieldStore near_store;
};

// The plan of the tree now in the work block, with a near-field store of at
// most `near_budget_bytes` (0: no store, every pair integrated afresh).
OperatorPlan make_operator_plan(const WorkBlock& wb, std::size_t near_budget_bytes);

// y := A x over 2*nelem values in tree order; n is not used. The near field
// comes from the plan's store, filled by the first application under the
// roles in force.
void apply_operator(int n, std::span<const double> x, std::span<double> y, const WorkBlock& wb, OperatorPlan& plan);

// The same with a plan made for this one application and no store.
void apply_operator(int n, std::span<const double> x, std::span<double> y, const WorkBlock& wb);

// b := -A' v with v the prescribed values in tree order; s is scratch of
// 2*nelem values. Type codes are swapped and restored (codes other than 1.0
// read 2.0 afterwards). The near field of this single application under
// exchanged roles is integrated directly and does not enter the store.
void form_right_hand_side(const WorkBlock& wb, std::span<double> b, std::span<double> s, const OperatorPlan& plan);
void form_right_hand_side(const WorkBlock& wb, std::span<double> b, std::span<double> s);

}  // namespace orm
