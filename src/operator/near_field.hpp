#pragma once
// Direct evaluation of the dual equation between the elements of two cells:
// every source element integrated in closed form at every target
// collocation point. For a leaf meeting itself it also records the leaf's
// dense self-interaction block for the preconditioner.
#include <cstddef>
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

// The coefficients near_field_pair applies, without applying them: block
// (2 c_T x 2 c_S, column-major, leading dimension 2 c_T) receives at rows
// 2j, 2j+1 of columns 2i, 2i+1 the x and y columns of source element i at
// target element j, under the type codes in force.
void near_field_coefficients(const ModelView& model, const EquationConstants& eq, std::span<const int> target_run,
                             std::span<const int> source_run, std::span<double> block);

// y_slice += block * x_slice for a block of near_field_coefficients, with the
// additions in the order of near_field_pair (source outer, target inner; per
// target the x column before the y column), so that both give the same bits.
void apply_near_block(std::span<const double> block, std::size_t c_t, std::size_t c_s,
                      std::span<const double> x_slice, std::span<double> y_slice);

}  // namespace orm
