#pragma once
// What the writers show of every element beyond the model itself: the
// boundary solution, the pressure and the vorticity the element reports
// (-t.n and wall_vorticities) and the contour it
// belongs to. One member per quantity, one entry (or
// pair) per element in element order; element_results fills them once for
// all writers. A new quantity per element is one more member here, filled
// in element_results and written by the writers that show it.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "model/boundary_solution.hpp"

namespace orm {

struct ElementResults {
  BoundarySolution solution;          // velocity and traction of every element
  std::vector<double> wall_pressure;  // -t.n of element e at e - 1
  std::vector<double> wall_vorticity; // of element e at e - 1 (wall_vorticities)
  // The contour number of element e at e - 1 (as the model checks number
  // them, contours.hpp); empty when the model was not checked.
  std::span<const int> contour_of;

  int nelem() const { return solution.nelem(); }
};

// The vorticity at every element's midpoint, in element order. With tau
// the element's direction and n its normal, the traction's tangential
// part is tau.t = mu (tau.du/dn + n.du/ds) and the vorticity is
// w = tau.du/dn - n.du/ds, so w = tau.t / mu - 2 n.du/ds: the derivative of
// the boundary velocity along the wall (a central difference between the
// element's neighbours on its contour, one-sided at the end of an open
// chain) corrects the tangential traction wherever the normal velocity
// changes along the wall: on a rotating body (2 Omega) and across an inlet
// or outlet with its profile.
std::vector<double> wall_vorticities(const ModelView& model, double visc, const BoundarySolution& solution);

// The results of the model's elements from its boundary solution (of
// viscosity visc) and, when known, the contours of its elements.
ElementResults element_results(const ModelView& model, double visc, const BoundarySolution& solution,
                               std::span<const int> contour_of = {});

}  // namespace orm
