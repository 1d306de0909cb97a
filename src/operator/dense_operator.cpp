#include "operator/dense_operator.hpp"

#include <cstddef>

#include "base/views.hpp"
#include "operator/element_integrals.hpp"
#include "operator/near_field.hpp"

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
    // Columns 2i and 2i + 1 (source directions x and y), one pair per target
    // tree position.
    const std::span<double> col_x = std::span<double>(a).subspan((2 * static_cast<std::size_t>(i)) * ld, ld);
    const std::span<double> col_y = std::span<double>(a).subspan((2 * static_cast<std::size_t>(i) + 1) * ld, ld);
    for (int j = 1; j <= n; ++j) {
      const auto [cx, cy] = dual_equation_columns(seg, collocation_point(model, order[j - 1], f), roles[f - 1], eq, scale);
      set_pair(col_x, j, cplx(cx.x, cx.y));
      set_pair(col_y, j, cplx(cy.x, cy.y));
    }
  }
  // The rows of the elements in their frames, as the fast operator turns them.
  turn_block_rows(model, order, roles, a);
  return a;
}

}  // namespace orm
