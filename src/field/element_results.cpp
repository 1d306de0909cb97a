#include "field/element_results.hpp"

#include <cstddef>

#include "field/field_kernels.hpp"

namespace orm {

ElementResults element_results(const ModelView& model, const BoundarySolution& solution,
                               std::span<const int> contour_of) {
  ElementResults r{solution, std::vector<double>(static_cast<std::size_t>(model.nelem)), contour_of};
  for (int e = 1; e <= model.nelem; ++e) {
    const cplx n = model.normal(e), t = solution.traction(e);
    r.wall_pressure[static_cast<std::size_t>(e - 1)] = wall_pressure(n.real(), n.imag(), t.real(), t.imag());
  }
  return r;
}

}  // namespace orm
