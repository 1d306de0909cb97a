#include "app/automatic_choices.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

#include "base/number_format.hpp"
#include "model/roles.hpp"
#include "operator/expansion_order.hpp"
#include "operator/leaf_size.hpp"
#include "operator/near_field_store.hpp"

namespace orm {

namespace {

// The fewest elements of a closed contour that carries prescribed velocities
// in both directions on every element, or the normal velocity in its frame
// (INT_MAX when there is none). With
// beta = 0 the velocity equation alone has the null vector c n on such a
// body, so a leaf holding the whole contour would have a singular block.
// Closed here: every node of the contour meets two of its elements, and it
// has as many nodes as elements.
int smallest_closed_velocity_contour(const ModelView& model, const Contours& contours) {
  const int nnode = static_cast<int>(model.node_xy.size() / 2);
  std::vector<int> degree(static_cast<std::size_t>(nnode) + 1, 0), contour_of_node(degree.size(), 0);
  for (int e = 1; e <= model.nelem; ++e)
    for (const int v : {model.first_node(e), model.second_node(e)}) {
      ++degree[v];
      contour_of_node[v] = contours.contour_of[e - 1];
    }
  // Per contour: nodes, nodes not of degree 2, elements not held in velocity.
  const std::size_t n = contours.list.size() + 1;
  std::vector<int> nodes(n, 0), open(n, 0), other(n, 0);
  for (int v = 1; v <= nnode; ++v) {
    if (degree[v] == 0) continue;
    const int k = contour_of_node[v];
    ++nodes[k];
    if (degree[v] != 2) ++open[k];
  }
  for (int e = 1; e <= model.nelem; ++e)
    if (!normal_traction_unknown(model, e)) ++other[contours.contour_of[e - 1]];
  int fewest = INT_MAX;
  for (int k = 1; k <= contours.count(); ++k) {
    const int elements = contours.list[k - 1].elements;
    if (open[k] == 0 && other[k] == 0 && elements == nodes[k]) fewest = std::min(fewest, elements);
  }
  return fewest;
}

}  // namespace

void resolve_automatic_orders(ControlParameters& cp) {
  if (cp.nexp < 0) cp.nexp = automatic_expansion_order(cp.tol);
  if (cp.nexpl < 0) cp.nexpl = automatic_expansion_order(cp.tol);
}

int choose_leaf_size(const ControlParameters& cp, ModelRecords& records, double beta, const Contours& contours,
                     const Report& report) {
  const ModelView model = records.view();
  const long long n = records.nelem;
  const auto given_or = [](int given, long long automatic) {
    return given > 0 ? given : static_cast<int>(std::min<long long>(automatic, INT_MAX));
  };
  const TreeCapacities caps{0, cp.nlevmx, given_or(cp.ncellmx, std::max(100LL, n / 3)),
                            given_or(cp.nleafmx, std::max(100LL, n / 4)),
                            given_or(cp.nwksz, std::min(48 * n, 4 * n * n))};
  std::vector<LeafSizeTrial> trials =
      leaf_size_trials(model, records.square, caps, cp.nexp, cp.nexpl, default_near_field_budget());
  if (beta == 0.0) {
    const int fewest = smallest_closed_velocity_contour(model, contours);
    for (LeafSizeTrial& t : trials)
      if (t.maxel >= fewest) t.fits = false;
  }
  const int maxel = chosen_leaf_size(trials);
  report_line(report, "  Leaf size chosen for the model    =" + format_i(maxel, 12));
  report_line(report, "");
  return maxel;
}

}  // namespace orm
