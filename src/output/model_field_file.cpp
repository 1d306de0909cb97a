#include "output/model_field_file.hpp"

#include <initializer_list>
#include <string>

#include "base/number_format.hpp"
#include "base/report.hpp"

namespace orm {

namespace {

// One blank and four E20.8 fields: a point and the velocity shown there.
std::string point_line(double x, double y, double u, double v) {
  std::string line(1, ' ');
  for (const double value : {x, y, u, v}) line += format_e(value, 20, 8);
  return line;
}

// Zone 1: the boundary as a line-segment mesh. Node i carries the velocity of
// element i (not an average of the two elements that meet there).
void write_model_zone(std::FILE* out, int nelem, std::span<const double> node_xy, std::span<const int> elem_nodes,
                      std::span<const double> u_bnd) {
  put_line(out, FreeLine()
                    .text("ZONE T=\"Model\", N=")
                    .integer(nelem)
                    .text(", E=")
                    .integer(nelem)
                    .text("DATAPACKING=POINT, ZONETYPE=FELINESEG")
                    .str());
  for (int i = 1; i <= nelem; ++i)
    put_line(out, point_line(node_xy[2 * i - 2], node_xy[2 * i - 1], u_bnd[2 * i - 2], u_bnd[2 * i - 1]));
  put_line(out, "");
  for (int i = 1; i <= nelem; ++i) put_line(out, format_i(elem_nodes[2 * i - 2], 20) + format_i(elem_nodes[2 * i - 1], 20));
}

// Zone 2: the field points with their velocities.
void write_field_zone(std::FILE* out, int nfield, std::span<const double> field_xy, std::span<const double> field_uv) {
  put_line(out, FreeLine().text("ZONE T=\"Data\" ").str());
  put_line(out, FreeLine().text("I=").integer(nfield).text("    ZONETYPE=Ordered").str());
  put_line(out, FreeLine().text("DATAPACKING=POINT").str());
  put_line(out, FreeLine().text("DT=(SINGLE SINGLE SINGLE SINGLE)").str());
  for (int j = 1; j <= nfield; ++j)
    put_line(out, point_line(field_xy[2 * j - 2], field_xy[2 * j - 1], field_uv[2 * j - 2], field_uv[2 * j - 1]));
}

}  // namespace

void write_model_field_file(std::FILE* out, int nelem, std::span<const double> node_xy,
                            std::span<const int> elem_nodes, std::span<const double> u_bnd, int nfield,
                            std::span<const double> field_xy, std::span<const double> field_uv) {
  put_line(out, FreeLine().text("TITLE = \"2-D Stokes Flow Model and Field Data Plot\" ").str());
  put_line(out, FreeLine().text("VARIABLES = \"X\", \"Y\", \"U\", \"V\" ").str());
  write_model_zone(out, nelem, node_xy, elem_nodes, u_bnd);
  write_field_zone(out, nfield, field_xy, field_uv);
}

}  // namespace orm
