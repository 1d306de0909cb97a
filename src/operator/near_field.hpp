#pragma once
// Direct evaluation of the dual equation between the elements of two cells:
// every source element integrated in closed form at every target
// collocation point. For a leaf meeting itself it also records the leaf's
// dense self-interaction block for the preconditioner.
#include <span>

#include "base/views.hpp"

namespace orm {

// The leaf block a pair may record into: when the target cell and the source
// cell are the same leaf and its status is 1, every coefficient is also stored
// in `block`, column-major with leading dimension 2 * (elements of the leaf);
// otherwise the block is not touched.
struct SelfBlock {
  int cell_t = 0, cell_s = 0;
  std::span<double> block;
  int status = 0;
};

// Adds to y_slice (2 values per target element, in the order of target_run)
// the influence of the source elements (source_run) carrying the density
// pairs of x_slice. target_run and source_run are runs of elem_order
// (element numbers).
void near_field_pair(const ModelView& model, const EquationConstants& eq, std::span<const int> target_run,
                     std::span<const int> source_run, std::span<double> y_slice, std::span<const double> x_slice,
                     const SelfBlock& self);

}  // namespace orm
