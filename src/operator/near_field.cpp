#include "operator/near_field.hpp"

#include <cmath>
#include <cstddef>

#include "operator/element_integrals.hpp"

namespace orm {

void near_field_pair(double visc, std::span<const int> target_run, std::span<const int> source_run,
                     std::span<const int> elem_nodes, std::span<const double> elem_mid,
                     std::span<const double> node_xy, std::span<const double> elem_normal,
                     std::span<double> y_slice, std::span<const double> x_slice, int cell_t, int cell_s,
                     std::span<double> block, int block_status, std::span<const double> elem_bc, double alpha,
                     double beta) {
  const std::size_t c_s = source_run.size(), c_t = target_run.size();
  if (c_s == 0) return;
  const KernelScale scale = kernel_scale(visc);
  const bool record_block = cell_t == cell_s && block_status == 1;
  const std::size_t ld = 2 * c_t;

  for (std::size_t i = 0; i < c_s; ++i) {
    const int f = source_run[i];
    const double w = x_slice[2 * i], v = x_slice[2 * i + 1];
    const double code_x = elem_bc[4 * (f - 1)], code_y = elem_bc[4 * (f - 1) + 1];
    const int na = elem_nodes[2 * (f - 1)], nb = elem_nodes[2 * (f - 1) + 1];
    const double x1 = node_xy[2 * (na - 1)], y1 = node_xy[2 * (na - 1) + 1];
    const double x2 = node_xy[2 * (nb - 1)], y2 = node_xy[2 * (nb - 1) + 1];
    const double len = std::sqrt((y2 - y1) * (y2 - y1) + (x1 - x2) * (x1 - x2));
    const double nx = elem_normal[2 * (f - 1)], ny = elem_normal[2 * (f - 1) + 1];

    for (std::size_t j = 0; j < c_t; ++j) {
      const int g = target_run[j];
      const double xc = elem_mid[2 * (g - 1)], yc = elem_mid[2 * (g - 1) + 1];
      const double mx = elem_normal[2 * (g - 1)], my = elem_normal[2 * (g - 1) + 1];
      ElementIntegrals e = element_integrals(x1, y1, x2, y2, len, nx, ny, xc, yc, mx, my, scale);
      if (f == g) own_element_free_terms(e);

      const Column cx = dual_equation_column(e, 0, code_x, alpha, beta);
      y_slice[2 * j] += w * cx.x;
      y_slice[2 * j + 1] += w * cx.y;
      const Column cy = dual_equation_column(e, 1, code_y, alpha, beta);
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

}  // namespace orm
