#include "app/automatic_choices.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <vector>

#include "base/number_format.hpp"
#include "operator/expansion_order.hpp"
#include "operator/leaf_size.hpp"
#include "operator/near_field_store.hpp"

namespace orm {

namespace {

int root_of(std::vector<int>& parent, int a) {
  while (parent[a] != a) a = parent[a] = parent[parent[a]];
  return a;
}

// The fewest elements of a closed contour that carries prescribed velocities
// in both directions on every element (INT_MAX when there is none). With
// beta = 0 the velocity equation alone has the null vector c n on such a
// body, so a leaf holding the whole contour would have a singular block.
int smallest_closed_velocity_contour(const ModelView& model) {
  const int nnode = static_cast<int>(model.node_xy.size() / 2);
  std::vector<int> parent(static_cast<std::size_t>(nnode) + 1), degree(parent.size(), 0);
  std::iota(parent.begin(), parent.end(), 0);
  for (int e = 0; e < model.nelem; ++e) {
    const int a = model.elem_nodes[2 * e], b = model.elem_nodes[2 * e + 1];
    ++degree[a];
    ++degree[b];
    parent[root_of(parent, a)] = root_of(parent, b);
  }
  // Per contour: elements, nodes, nodes not of degree 2, elements not held in velocity.
  std::vector<int> elements(parent.size(), 0), nodes(parent.size(), 0), open(parent.size(), 0),
      other(parent.size(), 0);
  for (int v = 1; v <= nnode; ++v) {
    if (degree[v] == 0) continue;
    const int r = root_of(parent, v);
    ++nodes[r];
    if (degree[v] != 2) ++open[r];
  }
  for (int e = 0; e < model.nelem; ++e) {
    const int r = root_of(parent, model.elem_nodes[2 * e]);
    ++elements[r];
    if (model.elem_bc[4 * e] != 1.0 || model.elem_bc[4 * e + 1] != 1.0) ++other[r];
  }
  int fewest = INT_MAX;
  for (std::size_t r = 1; r < parent.size(); ++r)
    if (elements[r] > 0 && open[r] == 0 && other[r] == 0 && elements[r] == nodes[r]) fewest = std::min(fewest, elements[r]);
  return fewest;
}

}  // namespace

void resolve_automatic_orders(ControlParameters& cp) {
  if (cp.nexp < 0) cp.nexp = automatic_expansion_order(cp.tol);
  if (cp.nexpl < 0) cp.nexpl = automatic_expansion_order(cp.tol);
}

int choose_leaf_size(const ControlParameters& cp, ModelRecords& records, double beta, const Report& report) {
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
    const int fewest = smallest_closed_velocity_contour(model);
    for (LeafSizeTrial& t : trials)
      if (t.maxel >= fewest) t.fits = false;
  }
  const int maxel = chosen_leaf_size(trials);
  report_line(report, "  Leaf size chosen for the model    =" + format_i(maxel, 12));
  report_line(report, "");
  return maxel;
}

}  // namespace orm
