#pragma once
// A work block holding a test model with its geometry and quadtree, laid out
// and filled the way a run does it, without reading input.dat: for tests of
// the stages that follow the tree (operator, preconditioner, solver, output).
#include <span>
#include <vector>

#include "base/report.hpp"
#include "base/run_block.hpp"

namespace orm_test {

struct TestNode {
  double x, y;
};

// One element: first and second node (1-based) and its boundary condition.
// A type of 1.0 prescribes the velocity component, anything else the traction.
struct TestElement {
  int a, b;
  double type_x = 1.0, type_y = 1.0, value_x = 0.0, value_y = 0.0;
};

// Control parameters and model scalars. Capacities given as 0 (or negative)
// follow the default rules of the run.
struct TestControl {
  int maxel = 10, nlevmx = 15, nexp = 20, nexpl = 20;
  double tol = 1.0e-8;
  int ncellmx = 0, nleafmx = 0, kdim = 10, nwksz = 0;
  double visc = 1.0, alpha = 1.0, beta = 0.0;
};

// Owner of the pointer table and the block, and the view onto them.
using ModelBlock = orm::RunBlock;

// Lays out and allocates the block for nelem = elements.size() (nodes.size()
// must be the same), stores the sixteen scalars, fills node_xy, elem_nodes and
// elem_bc, computes the geometry with the production code and builds the
// quadtree (its statistics go to `report`, nowhere by default). Every other
// array is zero. A bad model or an exceeded capacity stops the process as a
// run would.
ModelBlock make_model_block(std::span<const TestNode> nodes, std::span<const TestElement> elements,
                            const TestControl& control = {}, const orm::Report& report = {nullptr, nullptr});

// Helpers for closed boundaries: n nodes evenly on a circle of radius r
// about (cx, cy), counter-clockwise from angle 0, and the n elements
// (1,2), (2,3), ..., (n,1) that join them, all with the condition `bc`
// (whose node numbers are ignored).
std::vector<TestNode> circle_nodes(int n, double r, double cx = 0.0, double cy = 0.0);
std::vector<TestElement> closed_loop_elements(int n, const TestElement& bc = {0, 0});

}  // namespace orm_test
