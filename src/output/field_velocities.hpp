#pragma once
// Velocities at the field points by direct summation of the boundary
// representation formula over all elements.
#include <span>

namespace orm {

void field_velocities(std::span<const double> field_xy, int nfield, std::span<double> field_uv,
                      std::span<const double> node_xy, int nelem, std::span<const int> elem_nodes,
                      std::span<const double> elem_normal, std::span<const double> u_bnd,
                      std::span<const double> t_bnd, double visc);

}  // namespace orm
