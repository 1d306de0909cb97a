#pragma once
// Element geometry from the node coordinates: midpoints (the collocation
// points), unit normals, and the bounding square of the midpoints that
// becomes the root cell of the quadtree.
#include <span>
#include <string_view>

#include "base/views.hpp"

namespace orm {

// The model sizes double arithmetic can carry through the kernels: every
// squared distance between two points of the model must stay a normal
// number, so coordinates lie within +-largest_model_coordinate and elements
// are at least smallest_element_length long. Inside these bounds the results
// of a model scaled by any factor are the same up to that factor.
inline constexpr double largest_model_coordinate = 1e150;
inline constexpr double smallest_element_length = 1e-150;

// What a message adds when a model leaves these bounds.
inline constexpr const char* model_size_remedy =
    "coordinates must lie within +-1E+150 and elements be at least 1E-150 long; change the length unit of the model";

// Midpoint and unit normal of every element, then the bounding square, which
// is returned.
// An element that refers to a node outside 1..nelem, or whose two nodes
// coincide (zero length, no normal), or that is shorter than
// smallest_element_length, is a fatal stop with one message that
// names `source` (the model file) and the element; it is detected before the
// bad node number or the zero length is used.
Square compute_element_geometry(const ModelView& model, std::string_view source);

// The steps of compute_element_geometry.
void element_midpoints_and_normals(const ModelView& model, std::string_view source);
Square bounding_square(int nelem, std::span<const double> elem_mid);

}  // namespace orm
