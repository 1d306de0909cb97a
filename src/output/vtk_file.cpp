#include "output/vtk_file.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "base/report.hpp"

namespace orm {

namespace {

// What one file shows: the model, the results of its elements and the
// field points.
struct VtkContent {
  const ModelView& model;
  const ElementResults& elements;
  const FieldPoints& points;
  int nfield;
  // The contours and the fluid flags are written when the model was checked.
  bool checked() const { return !elements.contour_of.empty(); }
};

// Shortest text that reads back to the same double; std::to_chars ignores
// the locale, so the file is the same on every machine.
void append_real(std::string& line, double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  if (!line.empty()) line += ' ';
  line.append(buf, end);
}

void append_integer(std::string& line, long long value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  if (!line.empty()) line += ' ';
  line.append(buf, end);
}

// A named data array: header, one tuple per line (written by `tuples`), end tag.
template <class Tuples>
void write_array(std::FILE* out, std::string_view type, std::string_view name, int ncomp, const Tuples& tuples) {
  std::string head = "        <DataArray type=\"";
  head += type;
  head += "\" Name=\"";
  head += name;
  head += "\"";
  if (ncomp > 1) head += " NumberOfComponents=\"" + std::to_string(ncomp) + "\"";
  head += " format=\"ascii\">";
  put_line(out, head);
  tuples();
  put_line(out, "        </DataArray>");
}

// x, y and a zero z component of the first `count` pairs of `pairs`, one
// tuple per line.
void write_vector_tuples(std::FILE* out, std::span<const double> pairs, int count) {
  for (int i = 1; i <= count; ++i) {
    std::string line;
    append_real(line, x_of(pairs, i));
    append_real(line, y_of(pairs, i));
    append_real(line, 0.0);
    put_line(out, line);
  }
}

// One real per line.
void write_scalars(std::FILE* out, std::span<const double> values) {
  for (const double v : values) {
    std::string line;
    append_real(line, v);
    put_line(out, line);
  }
}

void write_zero_vector_tuples(std::FILE* out, int count) {
  for (int i = 0; i < count; ++i) put_line(out, "0 0 0");
}

void write_point_data(std::FILE* out, const VtkContent& d) {
  put_line(out, "      <PointData Vectors=\"velocity\">");
  write_array(out, "Float64", "velocity", 3, [&] {
    write_vector_tuples(out, d.elements.solution.u, d.model.nelem);   // node i with the velocity of element i
    write_vector_tuples(out, d.points.uv, d.nfield);
  });
  write_array(out, "Float64", "pressure", 1, [&] {
    write_scalars(out, d.elements.wall_pressure);
    write_scalars(out, d.points.p);
  });
  if (d.checked())
    write_array(out, "UInt8", "inside_fluid", 1, [&] {
      for (int e = 0; e < d.model.nelem; ++e) put_line(out, "1");
      for (int j = 0; j < d.nfield; ++j) put_line(out, d.points.inside_fluid[j] != 0 ? "1" : "0");
    });
  put_line(out, "      </PointData>");
}

void write_cell_data(std::FILE* out, const VtkContent& d) {
  put_line(out, "      <CellData Vectors=\"velocity\">");
  write_array(out, "Float64", "velocity", 3, [&] {
    write_vector_tuples(out, d.elements.solution.u, d.model.nelem);
    write_vector_tuples(out, d.points.uv, d.nfield);
  });
  write_array(out, "Float64", "traction", 3, [&] {
    write_vector_tuples(out, d.elements.solution.t, d.model.nelem);
    write_zero_vector_tuples(out, d.nfield);
  });
  write_array(out, "Float64", "bc_type", 2, [&] {
    for (int e = 1; e <= d.model.nelem; ++e) {
      std::string line;
      // The role of each direction: 1 velocity prescribed, 2 traction
      // prescribed (whatever other code the file used for a traction).
      append_real(line, d.model.type_x(e) == 1.0 ? 1.0 : 2.0);
      append_real(line, d.model.type_y(e) == 1.0 ? 1.0 : 2.0);
      put_line(out, line);
    }
    for (int j = 0; j < d.nfield; ++j) put_line(out, "0 0");
  });
  write_array(out, "Int32", "number", 1, [&] {
    for (int e = 1; e <= d.model.nelem; ++e) put_line(out, std::to_string(e));
    for (int j = 1; j <= d.nfield; ++j) put_line(out, std::to_string(j));
  });
  if (d.checked())
    write_array(out, "Int32", "contour", 1, [&] {
      for (const int k : d.elements.contour_of) put_line(out, std::to_string(k));
      for (int j = 0; j < d.nfield; ++j) put_line(out, "0");
    });
  put_line(out, "      </CellData>");
}

void write_points(std::FILE* out, const VtkContent& d) {
  put_line(out, "      <Points>");
  write_array(out, "Float64", "Points", 3, [&] {
    write_vector_tuples(out, d.model.node_xy, d.model.nelem);
    write_vector_tuples(out, d.points.xy, d.nfield);
  });
  put_line(out, "      </Points>");
}

// Line cells join the element's two nodes (0-based point numbers); vertex
// cells hold one field point each, numbered after the nodes.
void write_cells(std::FILE* out, const VtkContent& d) {
  constexpr int vtk_vertex = 1, vtk_line = 3;
  put_line(out, "      <Cells>");
  write_array(out, "Int64", "connectivity", 1, [&] {
    for (int e = 1; e <= d.model.nelem; ++e) {
      std::string line;
      append_integer(line, d.model.first_node(e) - 1LL);
      append_integer(line, d.model.second_node(e) - 1LL);
      put_line(out, line);
    }
    for (int j = 0; j < d.nfield; ++j) put_line(out, std::to_string(static_cast<long long>(d.model.nelem) + j));
  });
  write_array(out, "Int64", "offsets", 1, [&] {
    for (int e = 1; e <= d.model.nelem; ++e) put_line(out, std::to_string(2LL * e));
    for (int j = 1; j <= d.nfield; ++j) put_line(out, std::to_string(2LL * d.model.nelem + j));
  });
  write_array(out, "UInt8", "types", 1, [&] {
    for (int e = 0; e < d.model.nelem; ++e) put_line(out, std::to_string(vtk_line));
    for (int j = 0; j < d.nfield; ++j) put_line(out, std::to_string(vtk_vertex));
  });
  put_line(out, "      </Cells>");
}

}  // namespace

void write_vtk_file(std::FILE* out, const ModelView& model, const ElementResults& elements,
                    const FieldPoints& points) {
  const VtkContent d{model, elements, points, points.count()};
  const long long npoints = static_cast<long long>(d.model.nelem) + d.nfield;
  put_line(out, "<?xml version=\"1.0\"?>");
  put_line(out, "<VTKFile type=\"UnstructuredGrid\" version=\"0.1\" byte_order=\"LittleEndian\">");
  put_line(out, "  <UnstructuredGrid>");
  put_line(out, "    <Piece NumberOfPoints=\"" + std::to_string(npoints) + "\" NumberOfCells=\"" +
                    std::to_string(npoints) + "\">");
  write_point_data(out, d);
  write_cell_data(out, d);
  write_points(out, d);
  write_cells(out, d);
  put_line(out, "    </Piece>");
  put_line(out, "  </UnstructuredGrid>");
  put_line(out, "</VTKFile>");
}

}  // namespace orm
