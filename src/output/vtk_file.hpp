#pragma once
// VTK XML unstructured grid (ASCII) with the boundary model and the field
// points, for ParaView, VisIt and VTK's own readers.
//
// Points: the nelem nodes, then the nfield field points (z = 0).
// Cells:  nelem line cells (element e joins its two nodes), then nfield
//         vertex cells (one per field point).
// Point data "velocity": node i shows the velocity of element i (as the
//         Tecplot file does), field point j its computed velocity.
//         "pressure": field point j its computed pressure, node i the
//         pressure -t.n of element i (its normal traction with the sign of
//         a pressure: the pressure itself on a rigid wall and at a fully
//         developed inlet or outlet, where the normal viscous stress
//         vanishes).
// Cell data "velocity" and "traction" (3 components, z = 0) and "bc_type"
//         (type x, type y: 1 velocity prescribed, 2 traction prescribed)
//         per element; on field-point vertices the velocity of the point, a
//         zero traction and the codes 0 0 (no boundary condition there).
//         "number" is the element number of a line cell and the field-point
//         number of a vertex cell.
// Point data "inside_fluid" (when the elements carry their contours, that
//         is, when the model was checked): 1 for the nodes and for the
//         field points in the fluid or on its boundary, 0 for those inside
//         a body or outside the outer boundary.
// Cell data "contour" (likewise): the contour number of each element (as
//         in output_bodies.csv), 0 on the field-point vertices.
// Reals are written in the shortest form that reads back to the same double,
// independent of the locale.
#include <cstdio>

#include "base/views.hpp"
#include "field/element_results.hpp"
#include "field/field_points.hpp"

namespace orm {

// The model (nodes, elements, codes), the results of its elements and the
// field points with their velocities and pressures (and their fluid flags
// when the elements carry their contours).
void write_vtk_file(std::FILE* out, const ModelView& model, const ElementResults& elements,
                    const FieldPoints& points);

}  // namespace orm
