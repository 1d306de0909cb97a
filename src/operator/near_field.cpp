/*
 * Computes the influence of one run of elements on another, either integrating each pair on the
 * spot or working from coefficients integrated beforehand. Both routes take their numbers from
 * dual_equation_columns. A stored block carries no index: filling, applying and expanding each
 * walk it source by source, target by target, and rederive from the source's role whether 3 or 4
 * numbers follow. Those three loops must therefore change together, and runs and roles must stay
 * the same between filling and use.
 */
#include "operator/near_field.hpp"

#include <cmath>
#include <cstddef>

#include "base/vector_clones.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

void near_field_pair(const ModelView& model, const EquationConstants& eq, Roles roles,
                     std::span<const int> target_run, std::span<const int> source_run, std::span<double> y_slice,
                     std::span<const double> x_slice) {
  const std::span<const double> elem_mid = model.elem_mid, elem_normal = model.elem_normal;
  const std::size_t c_s = source_run.size(), c_t = target_run.size();
  if (c_s == 0) return;
  const KernelScale scale = kernel_scale(eq.visc);

  for (std::size_t i = 0; i < c_s; ++i) {
    // Element numbers count from 1, slices go by position in the run: element 5 at i = 0 has its
    // role in roles[4] but its density in x_slice[0] and x_slice[1].
    const int f = source_run[i];
    const double w = x_slice[2 * i], v = x_slice[2 * i + 1];
    const std::uint8_t role = roles[f - 1];
    const Segment seg = element_segment(model, f);

    for (std::size_t j = 0; j < c_t; ++j) {
      const int g = target_run[j];
      const Collocation at{elem_mid[2 * (g - 1)], elem_mid[2 * (g - 1) + 1], elem_normal[2 * (g - 1)],
                           elem_normal[2 * (g - 1) + 1], f == g};
      const auto [cx, cy] = dual_equation_columns(seg, at, role, eq, scale);
      y_slice[2 * j] += w * cx.x;
      y_slice[2 * j + 1] += w * cx.y;
      // Kept as a separate addition: folding both products into one sum would round differently
      // from apply_stored_block.
      y_slice[2 * j] += v * cy.x;
      y_slice[2 * j + 1] += v * cy.y;
    }
  }
}

void fill_stored_block(const ModelView& model, const EquationConstants& eq, const StoredBlock& b) {
  const std::span<const double> elem_mid = model.elem_mid, elem_normal = model.elem_normal;
  const KernelScale scale = kernel_scale(eq.visc);
  // The span may run past this block to the end of the store, so its size is not the block's
  // length. With 5 targets, one symmetric and one mixed source take 5 * 3 + 5 * 4 = 35 numbers.
  double* out = b.values.data();
  for (const int f : b.source_run) {
    const std::uint8_t role = b.roles[f - 1];
    const bool symmetric = stored_width(role) == 3;
    const Segment seg = element_segment(model, f);
    for (const int g : b.target_run) {
      const Collocation at{elem_mid[2 * (g - 1)], elem_mid[2 * (g - 1) + 1], elem_normal[2 * (g - 1)],
                           elem_normal[2 * (g - 1) + 1], f == g};
      const auto [cx, cy] = dual_equation_columns(seg, at, role, eq, scale);
      *out++ = cx.x;
      *out++ = cx.y;
      if (!symmetric) *out++ = cy.x;
      *out++ = cy.y;
    }
  }
}

ORM_VECTOR_CLONES
void apply_stored_block(const StoredBlock& b, std::span<const double> x_slice, std::span<double> y_slice) {
  const std::size_t c_t = b.target_run.size();
  const double* c = b.values.data();
  double* y = y_slice.data();
  for (std::size_t i = 0; i < b.source_run.size(); ++i) {
    const double w = x_slice[2 * i], v = x_slice[2 * i + 1];
    if (stored_width(b.roles[b.source_run[i] - 1]) == 3) {
      for (std::size_t j = 0; j < c_t; ++j, c += 3) {
        y[2 * j] += w * c[0];
        y[2 * j + 1] += w * c[1];
        // c[1] serves twice, since the omitted yx entry equals xy.
        y[2 * j] += v * c[1];
        y[2 * j + 1] += v * c[2];
      }
    } else {
      for (std::size_t j = 0; j < c_t; ++j, c += 4) {
        y[2 * j] += w * c[0];
        y[2 * j + 1] += w * c[1];
        y[2 * j] += v * c[2];
        y[2 * j + 1] += v * c[3];
      }
    }
  }
}

void expand_stored_block(const StoredBlock& b, std::span<double> dense) {
  const std::size_t c_t = b.target_run.size(), ld = 2 * c_t;
  const double* c = b.values.data();
  for (std::size_t i = 0; i < b.source_run.size(); ++i) {
    const bool symmetric = stored_width(b.roles[b.source_run[i] - 1]) == 3;
    // With 3 targets ld is 6, so source i = 1 fills the columns starting at 12 and 18. Entries are
    // assigned, not added, so dense needs no clearing first.
    double* col_x = dense.data() + (2 * i) * ld;
    double* col_y = col_x + ld;
    for (std::size_t j = 0; j < c_t; ++j) {
      col_x[2 * j] = c[0];
      col_x[2 * j + 1] = c[1];
      col_y[2 * j] = symmetric ? c[1] : c[2];
      col_y[2 * j + 1] = symmetric ? c[2] : c[3];
      c += symmetric ? 3 : 4;
    }
  }
}

}  // namespace orm
