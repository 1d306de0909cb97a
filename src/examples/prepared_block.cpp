#include "examples/prepared_block.hpp"

#include <algorithm>
#include <utility>

#include "model/geometry.hpp"
#include "tree/quadtree.hpp"

namespace orm {

PreparedBlock prepare_model_block(const ModelArrays& model, ControlParameters cp, const ModelHeader& mh) {
  cp.maxia = nblock_arrays;
  const DerivedSizes ds = derive_sizes(cp, mh.nelem);
  std::vector<int> ia(nblock_arrays, 0);
  WorkBlockStorage storage(work_block_layout(
      cp.maxia, ia, {mh.nelem, cp.nexp, cp.nexpl, cp.ncellmx, cp.nlevmx, ds.lsolvi, ds.lsolvr, cp.nwksz, ds.lprec}));
  PreparedBlock b{std::move(ia), std::move(storage), WorkBlock(nullptr, {})};
  b.wb = WorkBlock(b.storage.cells.get(), b.ia);
  const WorkBlock& wb = b.wb;
  store_run_scalars(wb, cp, mh, ds);
  std::copy(model.node_xy.begin(), model.node_xy.end(), wb.node_xy().begin());
  std::copy(model.elem_nodes.begin(), model.elem_nodes.end(), wb.elem_nodes().begin());
  std::copy(model.elem_bc.begin(), model.elem_bc.end(), wb.elem_bc().begin());
  store_square(wb, compute_element_geometry(model_view(wb), "the model made in code"));
  build_quadtree_in_block(wb, Report{nullptr, nullptr});
  return b;
}

}  // namespace orm
