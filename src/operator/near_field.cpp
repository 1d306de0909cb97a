#include "operator/near_field.hpp"

#include <cmath>
#include <cstddef>

#include "base/vector_clones.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

void near_field_pair(const ModelView& model, const EquationConstants& eq, std::span<const int> target_run,
                     std::span<const int> source_run, std::span<double> y_slice, std::span<const double> x_slice,
                     const SelfBlock& self) {
  const std::span<const double> elem_mid = model.elem_mid, elem_normal = model.elem_normal,
                                elem_bc = model.elem_bc;
  const std::span<double> block = self.block;
  const std::size_t c_s = source_run.size(), c_t = target_run.size();
  if (c_s == 0) return;
  const KernelScale scale = kernel_scale(eq.visc);
  const bool record_block = self.cell_t == self.cell_s && self.status == 1;
  const std::size_t ld = 2 * c_t;

  for (std::size_t i = 0; i < c_s; ++i) {
    const int f = source_run[i];
    const double w = x_slice[2 * i], v = x_slice[2 * i + 1];
    const double code_x = elem_bc[4 * (f - 1)], code_y = elem_bc[4 * (f - 1) + 1];
    const Segment seg = element_segment(model, f);

    for (std::size_t j = 0; j < c_t; ++j) {
      const int g = target_run[j];
      const Collocation at{elem_mid[2 * (g - 1)], elem_mid[2 * (g - 1) + 1], elem_normal[2 * (g - 1)],
                           elem_normal[2 * (g - 1) + 1], f == g};
      const auto [cx, cy] = dual_equation_columns(seg, at, code_x, code_y, eq, scale);
      y_slice[2 * j] += w * cx.x;
      y_slice[2 * j + 1] += w * cx.y;
      y_slice[2 * j] += v * cy.x;
      y_slice[2 * j + 1] += v * cy.y;

      if (record_block) {
        block[(2 * i) * ld + 2 * j] = cx.x;
        block[(2 * i) * ld + 2 * j + 1] = cx.y;
        block[(2 * i + 1) * ld + 2 * j] = cy.x;
        block[(2 * i + 1) * ld + 2 * j + 1] = cy.y;
      }
    }
  }
}

void near_field_coefficients(const ModelView& model, const EquationConstants& eq, std::span<const int> target_run,
                             std::span<const int> source_run, std::span<double> block) {
  const std::span<const double> elem_mid = model.elem_mid, elem_normal = model.elem_normal,
                                elem_bc = model.elem_bc;
  const std::size_t c_s = source_run.size(), c_t = target_run.size();
  if (c_s == 0) return;
  const KernelScale scale = kernel_scale(eq.visc);
  const std::size_t ld = 2 * c_t;
  for (std::size_t i = 0; i < c_s; ++i) {
    const int f = source_run[i];
    const double code_x = elem_bc[4 * (f - 1)], code_y = elem_bc[4 * (f - 1) + 1];
    const Segment seg = element_segment(model, f);
    double* col_x = block.data() + (2 * i) * ld;
    double* col_y = col_x + ld;
    for (std::size_t j = 0; j < c_t; ++j) {
      const int g = target_run[j];
      const Collocation at{elem_mid[2 * (g - 1)], elem_mid[2 * (g - 1) + 1], elem_normal[2 * (g - 1)],
                           elem_normal[2 * (g - 1) + 1], f == g};
      const auto [cx, cy] = dual_equation_columns(seg, at, code_x, code_y, eq, scale);
      col_x[2 * j] = cx.x;
      col_x[2 * j + 1] = cx.y;
      col_y[2 * j] = cy.x;
      col_y[2 * j + 1] = cy.y;
    }
  }
}

ORM_VECTOR_CLONES
void apply_near_block(std::span<const double> block, std::size_t c_t, std::size_t c_s,
                      std::span<const double> x_slice, std::span<double> y_slice) {
  const std::size_t ld = 2 * c_t;
  double* y = y_slice.data();
  for (std::size_t i = 0; i < c_s; ++i) {
    const double w = x_slice[2 * i], v = x_slice[2 * i + 1];
    const double* col_x = block.data() + (2 * i) * ld;
    const double* col_y = col_x + ld;
    for (std::size_t j = 0; j < c_t; ++j) {
      y[2 * j] += w * col_x[2 * j];
      y[2 * j + 1] += w * col_x[2 * j + 1];
      y[2 * j] += v * col_y[2 * j];
      y[2 * j + 1] += v * col_y[2 * j + 1];
    }
  }
}

}  // namespace orm
