#pragma once
// Velocities and pressures at the field points by direct summation of the
// boundary representation formula over all elements (field_kernels.hpp).
#include <span>

#include "base/views.hpp"

namespace orm {

// The velocities (u, v) of the nfield points field_xy into field_uv and,
// when field_p is not empty, their pressures into field_p, from the
// boundary velocities u_bnd and tractions t_bnd in element order. A point
// exactly on the boundary (on an element or a node) gets the boundary
// velocity there (the element's, or the mean of the elements meeting at it)
// and the pressure -t.n of those elements (wall_pressure). The points are
// shared among the OpenMP threads; every point sums its elements in element
// order, so the result does not depend on their number.
void field_velocities(const ModelView& model, double visc, std::span<const double> u_bnd,
                      std::span<const double> t_bnd, std::span<const double> field_xy, int nfield,
                      std::span<double> field_uv, std::span<double> field_p = {});

// The boundary values of the points of field_xy (indices `points`, 0-based)
// that lie exactly on the boundary, written over their entries of field_uv
// and field_p (when not empty); other points are left alone.
void boundary_values_on_the_boundary(const ModelView& model, std::span<const double> u_bnd,
                                     std::span<const double> t_bnd, std::span<const double> field_xy,
                                     std::span<const int> points, std::span<double> field_uv,
                                     std::span<double> field_p);

}  // namespace orm
