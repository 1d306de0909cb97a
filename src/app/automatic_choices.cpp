#include "app/automatic_choices.hpp"

#include <vector>

#include "base/number_format.hpp"
#include "operator/expansion_order.hpp"
#include "operator/leaf_size.hpp"
#include "operator/near_field_store.hpp"

namespace orm {

void resolve_automatic_orders(ControlParameters& cp) {
  if (cp.nexp < 0) cp.nexp = automatic_expansion_order(cp.tol);
  if (cp.nexpl < 0) cp.nexpl = automatic_expansion_order(cp.tol);
}

void choose_leaf_size_in_block(const WorkBlock& wb, const Report& report) {
  const std::vector<LeafSizeTrial> trials =
      leaf_size_trials(model_view(wb), square_of(wb), tree_capacities(wb), wb.nexp(), wb.nexpl(),
                       default_near_field_budget());
  wb.maxel() = chosen_leaf_size(trials);
  report_line(report, "  Leaf size chosen for the model    =" + format_i(wb.maxel(), 12));
  report_line(report, "");
}

}  // namespace orm
