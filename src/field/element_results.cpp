/*
 * Derives wall pressure and vorticity for each element from the solved boundary velocities and
 * tractions. Pressure needs only the element's own normal and traction, while vorticity also needs
 * the velocities of the elements sharing its end nodes, so it gets its own pass with node lookup
 * tables.
 */
#include "field/element_results.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "field/field_kernels.hpp"

namespace orm {

std::vector<double> wall_vorticities(const ModelView& model, double visc, const BoundarySolution& solution) {
  const std::size_t n_elem = static_cast<std::size_t>(model.nelem);
  // The elements that start and end at every node: an element's neighbours
  // on its contour.
  std::size_t nnode = 0;
  for (int e = 1; e <= model.nelem; ++e)
    nnode = std::max({nnode, static_cast<std::size_t>(model.first_node(e)), static_cast<std::size_t>(model.second_node(e))});
  // Indexed directly by node number; 0 means no element, since elements count from 1. If several
  // elements start or end at one node, the highest-numbered one is kept.
  std::vector<int> starting(nnode + 1, 0), ending(nnode + 1, 0);
  for (int e = 1; e <= model.nelem; ++e) {
    starting[static_cast<std::size_t>(model.first_node(e))] = e;
    ending[static_cast<std::size_t>(model.second_node(e))] = e;
  }
  const auto length = [&](int e) { return std::abs(model.end_of(e) - model.start_of(e)); };
  std::vector<double> w(n_elem);
  for (int e = 1; e <= model.nelem; ++e) {
    const int before = ending[static_cast<std::size_t>(model.first_node(e))];
    const int after = starting[static_cast<std::size_t>(model.second_node(e))];
    // The velocity's change along the wall between the midpoints on either
    // side (the element's own where it has no neighbour there).
    const int a = before != 0 ? before : e, b = after != 0 ? after : e;
    // Distance between the two midpoints: lengths 2, 4 and 6 for a, e and b give 3 + 5 = 8, or 5
    // without a. With no neighbours it is 0, and the guard below then leaves only the traction
    // term.
    const double ds = (a != e ? 0.5 * length(a) + 0.5 * length(e) : 0.0) + (b != e ? 0.5 * length(e) + 0.5 * length(b) : 0.0);
    const cplx du = ds > 0.0 ? (solution.velocity(b) - solution.velocity(a)) / ds : cplx(0.0, 0.0);
    const cplx n = model.normal(e), t = solution.traction(e);
    const double n_du = n.real() * du.real() + n.imag() * du.imag();
    w[static_cast<std::size_t>(e - 1)] = wall_vorticity(n.real(), n.imag(), t.real(), t.imag(), visc) - 2.0 * n_du;
  }
  return w;
}

ElementResults element_results(const ModelView& model, double visc, const BoundarySolution& solution,
                               std::span<const int> contour_of) {
  const std::size_t n_elem = static_cast<std::size_t>(model.nelem);
  // contour_of is stored as a span, so the caller's array must outlive the results.
  ElementResults r{solution, std::vector<double>(n_elem), wall_vorticities(model, visc, solution), contour_of};
  for (int e = 1; e <= model.nelem; ++e) {
    const cplx n = model.normal(e), t = solution.traction(e);
    r.wall_pressure[static_cast<std::size_t>(e - 1)] = wall_pressure(n.real(), n.imag(), t.real(), t.imag());
  }
  return r;
}

}  // namespace orm
