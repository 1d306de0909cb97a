/*
 * Forms the 2 x 2 coefficients between source elements and target collocation points, and either
 * applies them at once or writes them to a block that is applied or expanded later. Filling,
 * applying and expanding each walk the values with one running pointer, source outer and target
 * inner, so their loop order and their use of stored_width must change together. Turning rows into
 * the targets' frames is a separate step on the dense form.
 */
#include "operator/near_field.hpp"

#include <cmath>
#include <cstddef>

#include "base/vector_clones.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

void near_field_pair(const ModelView& model, const EquationConstants& eq, std::span<const int> target_run,
                     std::span<const int> source_run, const RoleDensities& source, std::span<double> y_slice) {
  const int c_s = static_cast<int>(source_run.size()), c_t = static_cast<int>(target_run.size());
  if (c_s == 0) return;
  const KernelScale scale = kernel_scale(eq.visc);

  for (int i = 1; i <= c_s; ++i) {
    const int f = source_run[i - 1];
    // Densities go by position in the run, roles by element number.
    const cplx density = pair_at(source.x, i);
    const double w = density.real(), v = density.imag();
    const std::uint8_t role = source.roles[f - 1];
    const Segment seg = element_segment(model, f);

    for (int j = 1; j <= c_t; ++j) {
      const auto [cx, cy] = dual_equation_columns(seg, collocation_point(model, target_run[j - 1], f), role, eq, scale);
      // The x and y columns are added separately: summing them first would round differently and
      // break the bitwise match with apply_stored_block.
      add_pair(y_slice, j, cplx(w * cx.x, w * cx.y));
      add_pair(y_slice, j, cplx(v * cy.x, v * cy.y));
    }
  }
}

void fill_stored_block(const ModelView& model, const EquationConstants& eq, const StoredBlock& b) {
  const KernelScale scale = kernel_scale(eq.visc);
  // The values must have room for every target of every source: two targets with one source of
  // role 1 and one of role 3 take 2 * 4 + 2 * 3 = 14 numbers.
  double* out = b.values.data();
  for (const int f : b.source_run) {
    const std::uint8_t role = b.roles[f - 1];
    const bool symmetric = stored_width(role) == 3;
    const Segment seg = element_segment(model, f);
    for (const int g : b.target_run) {
      const auto [cx, cy] = dual_equation_columns(seg, collocation_point(model, g, f), role, eq, scale);
      *out++ = cx.x;
      *out++ = cx.y;
      // For a symmetric block cy.x equals cx.y, which is already written.
      if (!symmetric) *out++ = cy.x;
      *out++ = cy.y;
    }
  }
}

// The innermost product of an application: kept on the raw pairs (entries
// 2j, 2j + 1 of the target j), which the item accessors cost a third more
// instructions here.
ORM_VECTOR_CLONES
void apply_stored_block(const StoredBlock& b, std::span<const double> x_slice, std::span<double> y_slice) {
  const std::size_t c_t = b.target_run.size();
  const double* c = b.values.data();
  double* y = y_slice.data();
  for (std::size_t i = 0; i < b.source_run.size(); ++i) {
    const double w = x_slice[2 * i], v = x_slice[2 * i + 1];
    // The width is fixed per source, so the test stays outside the inner loop.
    if (stored_width(b.roles[b.source_run[i] - 1]) == 3) {
      for (std::size_t j = 0; j < c_t; ++j, c += 3) {
        y[2 * j] += w * c[0];
        y[2 * j + 1] += w * c[1];
        // c[1] serves both off-diagonal entries: c = (2, 5, 7) with w = 1, v = 10 adds 52 and 75.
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
    // Columns 2i and 2i + 1 of the block, one pair per target element.
    const std::span<double> col_x = dense.subspan((2 * i) * ld, ld), col_y = dense.subspan((2 * i + 1) * ld, ld);
    for (int j = 1; j <= static_cast<int>(c_t); ++j) {
      set_pair(col_x, j, cplx(c[0], c[1]));
      // With 3 targets ld is 6, so source i = 1 fills the columns starting at 12 and 18.
      set_pair(col_y, j, symmetric ? cplx(c[1], c[2]) : cplx(c[2], c[3]));
      c += symmetric ? 3 : 4;
    }
  }
}

void turn_block_rows(const ModelView& model, std::span<const int> target_run, Roles roles, std::span<double> dense) {
  const std::size_t ld = 2 * target_run.size();
  // Also keeps the column count below from dividing by zero.
  if (ld == 0) return;
  for (std::size_t j = 0; j < target_run.size(); ++j) {
    const int g = target_run[j];
    if ((roles[g - 1] & in_frame) == 0) continue;
    const cplx n = model.normal(g);
    for (std::size_t c = 0; c < dense.size() / ld; ++c) {
      const std::span<double> column = dense.subspan(c * ld, ld);
      // Done in place, so a second call on the same block would turn the rows again.
      set_pair(column, static_cast<int>(j) + 1, global_to_frame(pair_at(column, static_cast<int>(j) + 1), n));
    }
  }
}

}  // namespace orm
