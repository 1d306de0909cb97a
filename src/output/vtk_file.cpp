#include "output/vtk_file.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "base/report.hpp"
#include "base/table_lines.hpp"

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
  // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room and only the end pointer is used.
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  // The blank goes in front of a value only when the line already has one, so tuples carry no
  // leading or trailing blank.
  if (!line.empty()) line += ' ';
  line.append(buf, end);
}

void append_integer(std::string& line, long long value) {
  // A 64-bit integer takes at most 20 characters including its sign, so this buffer always
  // suffices.
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  if (!line.empty()) line += ' ';
  line.append(buf, end);
}

// A named data array: header, one tuple per line (written by `tuples`), end tag.
template <class Tuples>
void write_array(std::FILE* out, std::string_view type, std::string_view name, int ncomp, const Tuples& tuples) {
  // The callback prints the values between the two tags. Nothing checks its output: it must write
  // `ncomp` numbers per tuple and one tuple for every point or cell of the grid. The component
  // count is left out for scalars, where the format's default of one applies.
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
  put_table_lines(out, 1, count, [&](long long i) {
    std::string line;
    append_real(line, x_of(pairs, static_cast<int>(i)));
    append_real(line, y_of(pairs, static_cast<int>(i)));
    append_real(line, 0.0);
    return line;
  });
}

// One real per line.
void write_scalars(std::FILE* out, std::span<const double> values) {
  put_table_lines(out, 0, static_cast<long long>(values.size()) - 1, [&](long long i) {
    std::string line;
    append_real(line, values[static_cast<std::size_t>(i)]);
    return line;
  });
}

void write_zero_vector_tuples(std::FILE* out, int count) {
  put_table_lines(out, 1, count, [](long long) { return std::string_view("0 0 0"); });
}

// The same text on `count` lines.
void write_constant_lines(std::FILE* out, int count, std::string_view text) {
  put_table_lines(out, 1, count, [&](long long) { return text; });
}

// The integers first + i * step for i = 0 .. count - 1, one per line.
void write_integers(std::FILE* out, int count, long long first, long long step) {
  put_table_lines(out, 0, count - 1, [&](long long i) { return std::to_string(first + i * step); });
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
  if (d.nfield == 0 || d.points.with_vorticity())
    write_array(out, "Float64", "vorticity", 1, [&] {
      write_scalars(out, d.elements.wall_vorticity);   // node i with tau.t / mu of element i
      write_scalars(out, d.points.w);
    });
  if (d.checked())
    write_array(out, "UInt8", "inside_fluid", 1, [&] {
      write_constant_lines(out, d.model.nelem, "1");
      put_table_lines(out, 0, d.nfield - 1, [&](long long j) {
        return std::string_view(d.points.inside_fluid[static_cast<std::size_t>(j)] != 0 ? "1" : "0");
      });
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
    put_table_lines(out, 1, d.model.nelem, [&](long long e) {
      std::string line;
      // The role of each direction: 1 velocity prescribed, 2 traction
      // prescribed (whatever other code the file used for a traction).
      append_real(line, d.model.type_x(static_cast<int>(e)) == 1.0 ? 1.0 : 2.0);
      append_real(line, d.model.type_y(static_cast<int>(e)) == 1.0 ? 1.0 : 2.0);
      return line;
    });
    write_constant_lines(out, d.nfield, "0 0");
  });
  write_array(out, "Int32", "number", 1, [&] {
    write_integers(out, d.model.nelem, 1, 1);
    write_integers(out, d.nfield, 1, 1);
  });
  if (d.checked())
    write_array(out, "Int32", "contour", 1, [&] {
      put_table_lines(out, 0, static_cast<long long>(d.elements.contour_of.size()) - 1, [&](long long e) {
        return std::to_string(d.elements.contour_of[static_cast<std::size_t>(e)]);
      });
      write_constant_lines(out, d.nfield, "0");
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
    put_table_lines(out, 1, d.model.nelem, [&](long long e) {
      std::string line;
      append_integer(line, d.model.first_node(static_cast<int>(e)) - 1LL);
      append_integer(line, d.model.second_node(static_cast<int>(e)) - 1LL);
      return line;
    });
    write_integers(out, d.nfield, d.model.nelem, 1);
  });
  write_array(out, "Int64", "offsets", 1, [&] {
    write_integers(out, d.model.nelem, 2, 2);
    write_integers(out, d.nfield, 2LL * d.model.nelem + 1, 1);
  });
  write_array(out, "UInt8", "types", 1, [&] {
    write_constant_lines(out, d.model.nelem, std::to_string(vtk_line));
    write_constant_lines(out, d.nfield, std::to_string(vtk_vertex));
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
