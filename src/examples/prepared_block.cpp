#include "examples/prepared_block.hpp"

#include <algorithm>

#include "model/geometry.hpp"
#include "tree/quadtree.hpp"

namespace orm {

RunBlock prepare_model_block(const ModelArrays& model, ControlParameters cp, const ModelHeader& mh,
                             const Report& report) {
  cp.maxia = nblock_arrays;
  apply_default_capacities(cp, mh.nelem);
  RunBlock b = make_run_block(cp, mh, derive_sizes(cp, mh.nelem), Report{nullptr, nullptr});
  const WorkBlock& wb = b.wb;
  std::copy(model.node_xy.begin(), model.node_xy.end(), wb.node_xy().begin());
  std::copy(model.elem_nodes.begin(), model.elem_nodes.end(), wb.elem_nodes().begin());
  std::copy(model.elem_bc.begin(), model.elem_bc.end(), wb.elem_bc().begin());
  store_square(wb, compute_element_geometry(model_view(wb), "the model made in code"));
  TreeView tree = tree_view(wb);
  build_quadtree(model_view(wb), tree_capacities(wb), tree, wb.leaf_table(), report);
  wb.nlevel() = tree.nlevel;
  return b;
}

}  // namespace orm
