#pragma once
// Reading of the model records of input.dat (after the three header groups)
// and the element geometry: midpoints, unit normals and the bounding square.
#include <span>

#include "base/input_reader.hpp"

namespace orm {

void read_model(InputReader& in, int nelem, std::span<double> elem_mid, std::span<double> node_xy,
                std::span<int> elem_nodes, std::span<double> elem_bc, std::span<double> elem_normal,
                std::span<double> field_xy, int nfield, double& sq_xmin, double& sq_xmax,
                double& sq_ymin, double& sq_ymax);

}  // namespace orm
