#pragma once
// A work block laid out and filled for a model made in code (nodes, element
// nodes, boundary conditions as plain arrays), with its geometry and quadtree
// built as a run builds them: for the benchmarks, tools and tests that make
// their models without writing input files.
#include <span>

#include "base/report.hpp"
#include "base/run_block.hpp"

namespace orm {

struct ModelArrays {
  std::span<const double> node_xy;   // x, y per node
  std::span<const int> elem_nodes;   // first, second node per element
  std::span<const double> elem_bc;   // type x, type y, value x, value y per element
};

// The block for mh.nelem elements under the capacities and parameters of cp
// (capacities given as 0 or negative settled from the model's tree, as in a
// run), its scalars
// stored, the model copied in, the geometry computed and the quadtree built
// (the tree statistics go to `report`, nowhere by default). A bad model or
// an exceeded capacity stops the process as a run would.
RunBlock prepare_model_block(const ModelArrays& model, ControlParameters cp, const ModelHeader& mh,
                             const Report& report = {nullptr, nullptr});

}  // namespace orm
