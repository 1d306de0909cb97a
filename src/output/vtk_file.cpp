#include "output/vtk_file.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "base/report.hpp"
#include "field/field_kernels.hpp"

namespace orm {

namespace {

// What one file shows: the model, its solution and the field points.
struct VtkContent {
  const ModelView& model;
  std::span<const double> u_bnd, t_bnd, field_xy;
  int nfield;
  std::span<const double> field_uv, field_p;
  VtkMarks marks;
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

// x, y and a zero z component of each pair of `pairs`, one tuple per line.
void write_vector_tuples(std::FILE* out, std::span<const double> pairs, int count) {
  for (int i = 0; i < count; ++i) {
    std::string line;
    append_real(line, pairs[2 * i]);
    append_real(line, pairs[2 * i + 1]);
    append_real(line, 0.0);
    put_line(out, line);
  }
}

void write_zero_vector_tuples(std::FILE* out, int count) {
  for (int i = 0; i < count; ++i) put_line(out, "0 0 0");
}

void write_point_data(std::FILE* out, const VtkContent& d) {
  put_line(out, "      <PointData Vectors=\"velocity\">");
  write_array(out, "Float64", "velocity", 3, [&] {
    write_vector_tuples(out, d.u_bnd, d.model.nelem);       // node i with the velocity of element i
    write_vector_tuples(out, d.field_uv, d.nfield);
  });
  write_array(out, "Float64", "pressure", 1, [&] {
    for (int e = 0; e < d.model.nelem; ++e) {
      std::string line;
      append_real(line, wall_pressure(d.model.elem_normal[2 * e], d.model.elem_normal[2 * e + 1], d.t_bnd[2 * e],
                                      d.t_bnd[2 * e + 1]));
      put_line(out, line);
    }
    for (int j = 0; j < d.nfield; ++j) {
      std::string line;
      append_real(line, d.field_p[j]);
      put_line(out, line);
    }
  });
  if (!d.marks.contour_of.empty())
    write_array(out, "UInt8", "inside_fluid", 1, [&] {
      for (int e = 0; e < d.model.nelem; ++e) put_line(out, "1");
      for (int j = 0; j < d.nfield; ++j) put_line(out, d.marks.inside_fluid[j] != 0 ? "1" : "0");
    });
  put_line(out, "      </PointData>");
}

void write_cell_data(std::FILE* out, const VtkContent& d) {
  put_line(out, "      <CellData Vectors=\"velocity\">");
  write_array(out, "Float64", "velocity", 3, [&] {
    write_vector_tuples(out, d.u_bnd, d.model.nelem);
    write_vector_tuples(out, d.field_uv, d.nfield);
  });
  write_array(out, "Float64", "traction", 3, [&] {
    write_vector_tuples(out, d.t_bnd, d.model.nelem);
    write_zero_vector_tuples(out, d.nfield);
  });
  write_array(out, "Float64", "bc_type", 2, [&] {
    for (int e = 0; e < d.model.nelem; ++e) {
      std::string line;
      // The role of each direction: 1 velocity prescribed, 2 traction
      // prescribed (whatever other code the file used for a traction).
      append_real(line, d.model.elem_bc[4 * e] == 1.0 ? 1.0 : 2.0);
      append_real(line, d.model.elem_bc[4 * e + 1] == 1.0 ? 1.0 : 2.0);
      put_line(out, line);
    }
    for (int j = 0; j < d.nfield; ++j) put_line(out, "0 0");
  });
  write_array(out, "Int32", "number", 1, [&] {
    for (int e = 1; e <= d.model.nelem; ++e) put_line(out, std::to_string(e));
    for (int j = 1; j <= d.nfield; ++j) put_line(out, std::to_string(j));
  });
  if (!d.marks.contour_of.empty())
    write_array(out, "Int32", "contour", 1, [&] {
      for (int e = 0; e < d.model.nelem; ++e) put_line(out, std::to_string(d.marks.contour_of[e]));
      for (int j = 0; j < d.nfield; ++j) put_line(out, "0");
    });
  put_line(out, "      </CellData>");
}

void write_points(std::FILE* out, const VtkContent& d) {
  put_line(out, "      <Points>");
  write_array(out, "Float64", "Points", 3, [&] {
    write_vector_tuples(out, d.model.node_xy, d.model.nelem);
    write_vector_tuples(out, d.field_xy, d.nfield);
  });
  put_line(out, "      </Points>");
}

// Line cells join the element's two nodes (0-based point numbers); vertex
// cells hold one field point each, numbered after the nodes.
void write_cells(std::FILE* out, const VtkContent& d) {
  constexpr int vtk_vertex = 1, vtk_line = 3;
  put_line(out, "      <Cells>");
  write_array(out, "Int64", "connectivity", 1, [&] {
    for (int e = 0; e < d.model.nelem; ++e) {
      std::string line;
      append_integer(line, d.model.elem_nodes[2 * e] - 1LL);
      append_integer(line, d.model.elem_nodes[2 * e + 1] - 1LL);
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

void write_vtk_file(std::FILE* out, const ModelView& model, std::span<const double> u_bnd,
                    std::span<const double> t_bnd, std::span<const double> field_xy, int nfield,
                    std::span<const double> field_uv, std::span<const double> field_p,
                    const VtkMarks& marks) {
  const VtkContent d{model, u_bnd, t_bnd, field_xy, nfield, field_uv, field_p, marks};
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
