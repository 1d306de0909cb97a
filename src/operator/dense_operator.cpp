/*
 * Assembles the matrix one source element at a time, each giving two adjacent columns, with the
 * tree's element order numbering both rows and columns.
 */
#include "operator/dense_operator.hpp"

#include <cstddef>

#include "base/views.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

std::vector<double> dense_operator(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                                   Roles roles) {
  const int n = model.nelem;
  const std::size_t ld = 2 * static_cast<std::size_t>(n);
  std::vector<double> a(ld * ld);
  const KernelScale scale = kernel_scale(eq.visc);
  const auto order = tree.elem_order;
  for (int i = 0; i < n; ++i) {
    const int f = order[i];
    const Segment seg = element_segment(model, f);
    // For n = 3, ld is 6: source i = 1 has its columns at offsets 12 and 18, and target j = 2
    // fills rows 4 and 5 of both.
    double* col_x = a.data() + (2 * static_cast<std::size_t>(i)) * ld;
    double* col_y = col_x + ld;
    for (int j = 0; j < n; ++j) {
      const int g = order[j];
      const Collocation at{model.elem_mid[2 * g - 2], model.elem_mid[2 * g - 1], model.elem_normal[2 * g - 2],
                           model.elem_normal[2 * g - 1], f == g};
      // The role is the source element's, since it decides which unknown each column multiplies.
      const auto [cx, cy] = dual_equation_columns(seg, at, roles[f - 1], eq, scale);
      col_x[2 * j] = cx.x;
      col_x[2 * j + 1] = cx.y;
      col_y[2 * j] = cy.x;
      col_y[2 * j + 1] = cy.y;
    }
  }
  return a;
}

}  // namespace orm
