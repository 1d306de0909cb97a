#pragma once
// Reading of the model records of input.dat (after the three header groups)
// and the element geometry: midpoints, unit normals and the bounding square.
#include <span>

#include "base/input_reader.hpp"
#include "base/views.hpp"

namespace orm {

// Reads nodes, elements and field points into the model's arrays and
// field_xy, computes the geometry and returns the bounding square.
Square read_model(InputReader& in, const ModelView& model, std::span<double> field_xy, int nfield);

}  // namespace orm
