#pragma once
// Tecplot ASCII file with the boundary model (FELINESEG zone carrying the
// element velocities) and the field points with their velocities.
#include <cstdio>
#include <span>

namespace orm {

void write_model_field_file(std::FILE* out, int nelem, std::span<const double> node_xy,
                            std::span<const int> elem_nodes, std::span<const double> u_bnd, int nfield,
                            std::span<const double> field_xy, std::span<const double> field_uv);

}  // namespace orm
