#pragma once
// Direct evaluation of the dual equation between the elements of two cells:
// every source element integrated in closed form at every target
// collocation point (element_integrals.hpp), applied at once or stored as
// coefficients and applied from the store.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/views.hpp"

namespace orm {

// Adds to y_slice (one pair per target element, in the order of
// target_run) the influence of the source elements (source_run) carrying
// the density pairs of `source` (one per source element), read by its
// roles. target_run and source_run are runs of elem_order (element numbers).
void near_field_pair(const ModelView& model, const EquationConstants& eq, std::span<const int> target_run,
                     std::span<const int> source_run, const RoleDensities& source, std::span<double> y_slice);

// The stored form of the coefficients near_field_pair applies. Every 2 x 2
// block of one source element at one target element is symmetric when the
// element's two directions have the same role (both velocities prescribed:
// -(alpha Ue - beta Ke); both tractions: alpha Te - beta He; the integrals
// are symmetric matrices, formed so that their two off-diagonal entries are
// the same number), so such a source keeps 3 numbers per target (xx, xy, yy)
// and any other keeps 4 (the x column, then the y column). roles: the
// element's role bits (base/views.hpp).
inline std::size_t stored_width(std::uint8_t roles) { return roles == 0 || roles == 3 ? 3 : 4; }

// A stored block: source after source (in the order of source_run), for each
// the numbers of every target (in the order of target_run).
struct StoredBlock {
  std::span<double> values;
  std::span<const int> target_run, source_run;
  Roles roles;   // the roles the numbers are formed under
};

// Writes the block's numbers under b.roles.
void fill_stored_block(const ModelView& model, const EquationConstants& eq, const StoredBlock& b);

// y_slice += block * x_slice, with the additions in the order of
// near_field_pair (source outer, target inner; per target the x column
// before the y column), so that both give the same bits.
void apply_stored_block(const StoredBlock& b, std::span<const double> x_slice, std::span<double> y_slice);

// The block as the dense 2 c_T x 2 c_S matrix of a leaf block (column-major,
// leading dimension 2 c_T: rows 2j, 2j+1 of columns 2i, 2i+1 hold source
// element i at target element j), with global rows as stored.
void expand_stored_block(const StoredBlock& b, std::span<double> dense);

// The rows of a dense block of 2 c_T rows (target_run's elements; every
// column of `dense`) turned as the operator turns them: the pair z of a
// target in its frame (roles with in_frame) becomes z conj(n).
void turn_block_rows(const ModelView& model, std::span<const int> target_run, Roles roles, std::span<double> dense);

}  // namespace orm
