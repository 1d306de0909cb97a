#pragma once
// Element geometry from the node coordinates: midpoints (the collocation
// points), unit normals, and the bounding square of the midpoints that
// becomes the root cell of the quadtree.
#include <span>
#include <string_view>

#include "base/views.hpp"

namespace orm {

// Midpoint and unit normal of every element, then the bounding square, which
// is returned.
// An element that refers to a node outside 1..nelem, or whose two nodes
// coincide (zero length, no normal), is a fatal stop with one message that
// names `source` (the model file) and the element; it is detected before the
// bad node number or the zero length is used.
Square compute_element_geometry(const ModelView& model, std::string_view source);

// The steps of compute_element_geometry.
void element_midpoints_and_normals(const ModelView& model, std::string_view source);
Square bounding_square(int nelem, std::span<const double> elem_mid);

}  // namespace orm
