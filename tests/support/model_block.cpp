#include "support/model_block.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/geometry.hpp"
#include "app/entry.hpp"
#include "tree/quadtree.hpp"

namespace orm_test {

ModelBlock make_model_block(std::span<const TestNode> nodes, std::span<const TestElement> elements,
                            const TestControl& control, const orm::Report& report) {
  if (nodes.size() != elements.size()) {
    std::fprintf(stderr, "make_model_block: %zu nodes but %zu elements\n", nodes.size(), elements.size());
    std::abort();
  }
  const int nelem = static_cast<int>(elements.size());
  orm::ControlParameters cp;
  cp.maxel = control.maxel;
  cp.nlevmx = control.nlevmx;
  cp.nexp = control.nexp;
  cp.nexpl = control.nexpl;
  cp.tol = control.tol;
  cp.maxia = orm::nblock_arrays;
  cp.ncellmx = control.ncellmx;
  cp.nleafmx = control.nleafmx;
  cp.kdim = control.kdim;
  cp.nwksz = control.nwksz;
  orm::apply_default_capacities(cp, nelem);
  const orm::DerivedSizes ds = orm::derive_sizes(cp, nelem);
  std::vector<int> ia(orm::nblock_arrays, 0);
  orm::WorkBlockStorage storage(orm::work_block_layout(cp.maxia, ia, {nelem, cp.nexp, cp.nexpl, cp.ncellmx, cp.nlevmx, ds.lsolvi, ds.lsolvr, cp.nwksz, ds.lprec}));
  const orm::WorkBlock wb(storage.cells.get(), ia);

  orm::ModelHeader mh;
  mh.nelem = nelem;
  mh.visc = control.visc;
  mh.alpha = control.alpha;
  mh.beta = control.beta;
  orm::store_run_scalars(wb, cp, mh, ds);

  const std::span<double> node_xy = wb.node_xy(), elem_bc = wb.elem_bc();
  const std::span<int> elem_nodes = wb.elem_nodes();
  for (int i = 0; i < nelem; ++i) {
    node_xy[2 * i] = nodes[i].x;
    node_xy[2 * i + 1] = nodes[i].y;
    const TestElement& el = elements[i];
    elem_nodes[2 * i] = el.a;
    elem_nodes[2 * i + 1] = el.b;
    elem_bc[4 * i] = el.type_x;
    elem_bc[4 * i + 1] = el.type_y;
    elem_bc[4 * i + 2] = el.value_x;
    elem_bc[4 * i + 3] = el.value_y;
  }
  orm::store_square(wb, orm::compute_element_geometry(orm::model_view(wb), "test model"));
  orm::build_quadtree_in_block(wb, report);
  return ModelBlock{std::move(ia), std::move(storage), wb};
}

std::vector<TestNode> circle_nodes(int n, double r, double cx, double cy) {
  std::vector<TestNode> nodes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double phi = 6.283185307179586 * i / n;
    nodes[i] = {cx + r * std::cos(phi), cy + r * std::sin(phi)};
  }
  return nodes;
}

std::vector<TestElement> closed_loop_elements(int n, const TestElement& bc) {
  std::vector<TestElement> elements(static_cast<std::size_t>(n), bc);
  for (int i = 0; i < n; ++i) {
    elements[i].a = i + 1;
    elements[i].b = i + 2 > n ? 1 : i + 2;
  }
  return elements;
}

}  // namespace orm_test
