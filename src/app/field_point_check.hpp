#pragma once
// Field-point velocities are evaluated after the boundary solution has been
// written: a velocity that double arithmetic cannot represent stops the run
// there, but keeps the element table of the solved boundary.
#include <cstdio>

#include "field/field_points.hpp"

namespace orm {

// When a field-point velocity or pressure is not finite: the finished
// element table (`boundary`, complete and checked) and the table of the
// contours (`bodies`, when given) take their names, the earlier run's
// Tecplot, VTK, grid and summary files are removed (they would describe
// another run), and the run stops naming the first such point. Returns when
// all are finite. Without an element table (a run that writes no files:
// the Python module) no file is touched.
void stop_at_non_finite_field_value(const FieldPoints& points, std::FILE* boundary, std::FILE* bodies = nullptr);

}  // namespace orm
