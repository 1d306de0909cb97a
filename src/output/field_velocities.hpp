#pragma once
// Velocities at the field points by direct summation of the boundary
// representation formula over all elements.
#include <span>

#include "base/views.hpp"

namespace orm {

// The velocities (u, v) of the nfield points field_xy into field_uv, from the
// boundary velocities u_bnd and tractions t_bnd in element order. A point
// exactly on the boundary (on an element or a node) gets the boundary
// velocity there: the element's, or the mean of the elements meeting at it.
void field_velocities(const ModelView& model, double visc, std::span<const double> u_bnd,
                      std::span<const double> t_bnd, std::span<const double> field_xy, int nfield,
                      std::span<double> field_uv);

}  // namespace orm
