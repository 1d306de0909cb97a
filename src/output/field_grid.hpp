#pragma once
// The field on a regular grid. When the field points lie on a lattice
// x0 + i hx, y0 + j hy (i < nx, j < ny, at least three of each), the field
// is also written as VTK image data (output_field_grid.vti), on which
// ParaView draws streamlines, contours and surfaces with no further filter.
// Lattice nodes that are not field points (inside bodies, near the walls,
// where a grid masked to the fluid has no points) are blanked: the point
// array vtkGhostType carries VTK's HIDDENPOINT bit (2) there, which hides
// the cells around them, and velocity, pressure and vorticity are 0 there.
//
// Arrays (point data): "velocity" (3 components, z = 0), "pressure",
// "vorticity", "vtkGhostType" (UInt8: 0 a field point, 2 blanked) and
// "number" (the field point's number, 0 where blanked). Reals are written in the shortest
// form that reads back to the same double.
#include <cstdio>
#include <span>
#include <vector>

#include "field/field_points.hpp"

namespace orm {

struct FieldLattice {
  bool found = false;
  int nx = 0, ny = 0;
  double x0 = 0.0, y0 = 0.0, hx = 0.0, hy = 0.0;
  std::vector<int> point_at;   // field point (0-based) at node i + nx j, -1 where blanked
};

// The lattice of the field points, if they lie on one: every coordinate
// within a thousandth of the spacing of a lattice line, no two points on
// one node, at least three lines each way, and the lattice no more than 4
// times as many nodes as points (scattered points that happen to share a
// few coordinates are no grid).
// The points are given by their positions (pairs, FieldPoints::xy).
FieldLattice find_field_lattice(std::span<const double> xy);

// The image data of the lattice with the points' velocities, pressures and
// vorticities.
void write_field_grid_file(std::FILE* out, const FieldLattice& lattice, const FieldPoints& points);

}  // namespace orm
