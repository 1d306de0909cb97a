#pragma once
// What the writers show of every element beyond the model itself: the
// boundary solution, the pressure the element reports (-t.n, wall_pressure)
// and the contour it belongs to. One member per quantity, one entry (or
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
  // The contour number of element e at e - 1 (as the model checks number
  // them, contours.hpp); empty when the model was not checked.
  std::span<const int> contour_of;

  int nelem() const { return solution.nelem(); }
};

// The results of the model's elements from its boundary solution and, when
// known, the contours of its elements.
ElementResults element_results(const ModelView& model, const BoundarySolution& solution,
                               std::span<const int> contour_of = {});

}  // namespace orm
