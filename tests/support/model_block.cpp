/*
 * Flattens lists of test nodes and elements into the arrays that the model preparation takes, and
 * generates closed boundaries to feed it. The results of circle_nodes and closed_loop_elements,
 * made with the same n, can go straight to make_model_block.
 */
#include "support/model_block.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "examples/prepared_block.hpp"

namespace orm_test {

ModelBlock make_model_block(std::span<const TestNode> nodes, std::span<const TestElement> elements,
                            const TestControl& control, const orm::Report& report) {
  // The copy loop below reads nodes and elements with one shared index, so unequal lengths stop
  // the process here.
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
  cp.ncellmx = control.ncellmx;
  cp.nleafmx = control.nleafmx;
  cp.kdim = control.kdim;
  cp.nwksz = control.nwksz;
  orm::ModelHeader mh;
  mh.nelem = nelem;
  mh.visc = control.visc;
  mh.alpha = control.alpha;
  mh.beta = control.beta;
  std::vector<double> node_xy(2 * nodes.size()), elem_bc(4 * elements.size());
  std::vector<int> elem_nodes(2 * elements.size());
  // For example, i = 2 fills node_xy[4..5], elem_nodes[4..5] and elem_bc[8..11]; the stored node
  // numbers stay 1-based.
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
  return orm::prepare_model_block({node_xy, elem_nodes, elem_bc}, cp, mh, report);
}

std::vector<TestNode> circle_nodes(int n, double r, double cx, double cy) {
  std::vector<TestNode> nodes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Dividing by n, not n - 1, keeps the last node off the first: n = 4 gives 0, 90, 180 and 270
    // degrees.
    const double phi = 6.283185307179586 * i / n;
    nodes[i] = {cx + r * std::cos(phi), cy + r * std::sin(phi)};
  }
  return nodes;
}

std::vector<TestElement> closed_loop_elements(int n, const TestElement& bc) {
  std::vector<TestElement> elements(static_cast<std::size_t>(n), bc);
  for (int i = 0; i < n; ++i) {
    elements[i].a = i + 1;
    // The last element wraps to node 1: for n = 4, i = 2 gives (3,4) and i = 3 gives (4,1).
    elements[i].b = i + 2 > n ? 1 : i + 2;
  }
  return elements;
}

}  // namespace orm_test
