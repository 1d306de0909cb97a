#pragma once
// Velocities and pressures at the field points by direct summation of the
// boundary representation formula over all elements (field_kernels.hpp; the
// formula and its pressure: C. Pozrikidis (1992), "Boundary Integral and
// Singularity Methods for Linearized Viscous Flow", Cambridge University
// Press).
#include <span>

#include "base/views.hpp"
#include "field/field_points.hpp"
#include "model/boundary_solution.hpp"

namespace orm {

// The velocities of the field points and, when they have room for them
// (points.with_pressure(), with_vorticity()), their pressures and
// vorticities, from the boundary solution. A point exactly on the boundary
// (on an element or a node) gets the boundary velocity there (the element's,
// or the mean of the elements meeting at it), the pressure -t.n and the
// wall's vorticity of those elements (wall_pressure, wall_vorticities). The points are
// shared among the OpenMP threads; every point sums its elements in element
// order, so the result does not depend on their number.
void field_velocities(const ModelView& model, double visc, const BoundarySolution& solution, FieldPoints& points);

// The same summed over images of the boundary displaced by `shifts` (a
// periodic cell's near images): every image's field at the points is the
// boundary's at the points less its shift.
void field_velocities_over_images(const ModelView& model, double visc, const BoundarySolution& solution,
                                  std::span<const cplx> shifts, FieldPoints& points);

// The boundary values of the field points numbered in `which` (from 1) that
// lie exactly on the boundary, written over their velocities and pressures;
// other points are left alone.
void boundary_values_on_the_boundary(const ModelView& model, double visc, const BoundarySolution& solution,
                                     std::span<const int> which, FieldPoints& points);

}  // namespace orm
