#pragma once
// Element geometry from the node coordinates: midpoints (the collocation
// points), unit normals, and the bounding square of the midpoints that
// becomes the root cell of the quadtree.
#include <span>
#include <string_view>

namespace orm {

// Midpoint and unit normal of every element, then the bounding square.
// An element that refers to a node outside 1..nelem, or whose two nodes
// coincide (zero length, no normal), is a fatal stop with one message that
// names `source` (the model file) and the element; it is detected before the
// bad node number or the zero length is used.
void compute_element_geometry(int nelem, std::span<const double> node_xy, std::span<const int> elem_nodes,
                              std::span<double> elem_mid, std::span<double> elem_normal, double& sq_xmin,
                              double& sq_xmax, double& sq_ymin, double& sq_ymax, std::string_view source);

// The steps of compute_element_geometry.
void element_midpoints_and_normals(int nelem, std::span<const double> node_xy, std::span<const int> elem_nodes,
                                   std::span<double> elem_mid, std::span<double> elem_normal,
                                   std::string_view source);
void bounding_square(int nelem, std::span<const double> elem_mid, double& sq_xmin, double& sq_xmax,
                     double& sq_ymin, double& sq_ymax);

}  // namespace orm
