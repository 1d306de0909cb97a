#include "field/element_results.hpp"

#include <cstddef>

#include "field/field_kernels.hpp"

namespace orm {

ElementResults element_results(const ModelView& model, double visc, const BoundarySolution& solution,
                               std::span<const int> contour_of) {
  const std::size_t n_elem = static_cast<std::size_t>(model.nelem);
  ElementResults r{solution, std::vector<double>(n_elem), std::vector<double>(n_elem), contour_of};
  for (int e = 1; e <= model.nelem; ++e) {
    const cplx n = model.normal(e), t = solution.traction(e);
    r.wall_pressure[static_cast<std::size_t>(e - 1)] = wall_pressure(n.real(), n.imag(), t.real(), t.imag());
    r.wall_vorticity[static_cast<std::size_t>(e - 1)] = wall_vorticity(n.real(), n.imag(), t.real(), t.imag(), visc);
  }
  return r;
}

}  // namespace orm
