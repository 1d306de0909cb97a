#include "examples/prepared_block.hpp"

#include <algorithm>

#include "tree/tree_capacities.hpp"
#include "model/geometry.hpp"
#include "model/model_records.hpp"
#include "tree/quadtree.hpp"

namespace orm {

RunBlock prepare_model_block(const ModelArrays& model, ControlParameters cp, const ModelHeader& mh,
                             const Report& report) {
  cp.maxia = nblock_arrays;
  // The geometry in plain arrays first, as a run has it: the tree it builds
  // settles the capacities given as 0 or negative.
  ModelRecords r;
  r.nelem = mh.nelem;
  r.node_xy.assign(model.node_xy.begin(), model.node_xy.end());
  r.elem_nodes.assign(model.elem_nodes.begin(), model.elem_nodes.end());
  r.elem_bc.assign(model.elem_bc.begin(), model.elem_bc.end());
  r.elem_mid.assign(r.node_xy.size(), 0.0);
  r.elem_normal.assign(r.node_xy.size(), 0.0);
  r.square = compute_element_geometry(r.view(), "the model made in code");
  cp = capacities_for_model(cp, r, Report{nullptr, nullptr});

  RunBlock b = make_run_block(cp, mh, derive_sizes(cp, mh.nelem), Report{nullptr, nullptr});
  const WorkBlock& wb = b.wb;
  copy_model_records(r, model_view(wb));
  store_square(wb, r.square);
  TreeView tree = tree_view(wb);
  build_quadtree(model_view(wb), tree_capacities(wb), tree, wb.leaf_table(), report);
  wb.nlevel() = tree.nlevel;
  return b;
}

}  // namespace orm
