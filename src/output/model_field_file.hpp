#pragma once
// Tecplot ASCII file with the boundary model (FELINESEG zone carrying the
// element velocities) and the field points with their velocities.
#include <cstdio>

#include "base/views.hpp"
#include "field/element_results.hpp"
#include "field/field_points.hpp"

namespace orm {

void write_model_field_file(std::FILE* out, const ModelView& model, const ElementResults& elements,
                            const FieldPoints& points);

}  // namespace orm
