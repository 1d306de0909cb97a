#pragma once
// A work block laid out and filled for a model made in code (nodes, element
// nodes, boundary conditions as plain arrays), with its geometry and quadtree
// built as a run builds them: for the benchmarks and tools that make their
// models without writing input files.
#include <span>
#include <vector>

#include "app/entry.hpp"
#include "base/work_block.hpp"

namespace orm {

// Owner of the pointer table and the block, and the view onto them; the view
// stays valid when the struct is moved (both buffers live on the heap).
struct PreparedBlock {
  std::vector<int> ia;
  WorkBlockStorage storage;
  WorkBlock wb;
};

struct ModelArrays {
  std::span<const double> node_xy;   // x, y per node
  std::span<const int> elem_nodes;   // first, second node per element
  std::span<const double> elem_bc;   // type x, type y, value x, value y per element
};

// The block for mh.nelem elements under the capacities and parameters of cp
// (given explicitly: no defaults are applied), its scalars stored, the model
// copied in, the geometry computed and the quadtree built (statistics go
// nowhere).
PreparedBlock prepare_model_block(const ModelArrays& model, ControlParameters cp, const ModelHeader& mh);

}  // namespace orm
