#pragma once
// VTK XML unstructured grid (ASCII) with the boundary model and the field
// points, for ParaView, VisIt and VTK's own readers.
//
// Points: the nelem nodes, then the nfield field points (z = 0).
// Cells:  nelem line cells (element e joins its two nodes), then nfield
//         vertex cells (one per field point).
// Point data "velocity": node i shows the velocity of element i (as the
//         Tecplot file does), field point j its computed velocity.
// Cell data "velocity" and "traction" (3 components, z = 0) and "bc_type"
//         (type x, type y: 1 velocity prescribed, 2 traction prescribed)
//         per element; on field-point vertices the velocity of the point, a
//         zero traction and the codes 0 0 (no boundary condition there).
//         "number" is the element number of a line cell and the field-point
//         number of a vertex cell.
// Reals are written in the shortest form that reads back to the same double,
// independent of the locale.
#include <cstdio>
#include <span>

namespace orm {

// The boundary solution in element order and the field points with their
// velocities; elem_bc holds type x, type y, value x, value y per element.
struct VtkModelData {
  int nelem = 0;
  std::span<const double> node_xy;
  std::span<const int> elem_nodes;
  std::span<const double> elem_bc;
  std::span<const double> u_bnd;
  std::span<const double> t_bnd;
  int nfield = 0;
  std::span<const double> field_xy;
  std::span<const double> field_uv;
};

void write_vtk_file(std::FILE* out, const VtkModelData& data);

}  // namespace orm
