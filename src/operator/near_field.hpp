#pragma once
// Direct evaluation of the dual equation between the elements of two cells:
// every source element integrated in closed form at every target
// collocation point. For a leaf meeting itself it also records the leaf's
// dense self-interaction block for the preconditioner.
#include <span>

namespace orm {

// Adds to y_slice (2 values per target element, in the order of target_run)
// the influence of the source elements (source_run) carrying the density
// pairs of x_slice. target_run and source_run are runs of elem_order
// (element numbers). When cell_t == cell_s and block_status == 1 every
// coefficient is also stored in `block`, column-major with leading dimension
// 2 * target_run.size(); otherwise the block is not touched.
void near_field_pair(double visc, std::span<const int> target_run, std::span<const int> source_run,
                     std::span<const int> elem_nodes, std::span<const double> elem_mid,
                     std::span<const double> node_xy, std::span<const double> elem_normal,
                     std::span<double> y_slice, std::span<const double> x_slice, int cell_t, int cell_s,
                     std::span<double> block, int block_status, std::span<const double> elem_bc, double alpha,
                     double beta);

}  // namespace orm
