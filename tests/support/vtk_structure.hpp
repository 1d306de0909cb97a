#pragma once
// A light reading of a VTK XML unstructured-grid file (ASCII), enough to
// check its structure without VTK: the piece's counts and every data array
// with its section, name, type, components and values.
#include <map>
#include <string>
#include <vector>

namespace orm_test {

struct VtkArray {
  std::string section;   // PointData, CellData, Points or Cells
  std::string name, type;
  int components = 1;
  std::vector<double> values;
};

struct VtkFile {
  bool parsed = false;
  long long npoints = -1, ncells = -1;
  std::vector<VtkArray> arrays;
  const VtkArray* find(const std::string& section, const std::string& name) const;
};

VtkFile parse_vtk_file(const std::string& text);

// Every inconsistency of the file, empty when its structure is sound:
// each array holds components x (points or cells) values, connectivity
// points exist, offsets rise to the end of the connectivity, and each cell's
// size fits its type (vertex 1, line 2).
std::vector<std::string> vtk_structure_problems(const VtkFile& f);

}  // namespace orm_test
