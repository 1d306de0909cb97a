#include "output/model_field_file.hpp"

#include <initializer_list>
#include <string>

#include "base/number_format.hpp"
#include "base/report.hpp"
#include "base/table_lines.hpp"

namespace orm {

namespace {

// One blank and four E20.8 fields: a point and the velocity shown there.
std::string point_line(cplx at, cplx velocity) {
  std::string line(1, ' ');
  for (const double value : {at.real(), at.imag(), velocity.real(), velocity.imag()})
    line += format_e(value, 20, 8);
  return line;
}

// Zone 1: the boundary as a line-segment mesh. Node i carries the velocity of
// element i (not an average of the two elements that meet there).
void write_model_zone(std::FILE* out, const ModelView& model, const ElementResults& elements) {
  const int nelem = model.nelem;
  put_line(out, FreeLine()
                    .text("ZONE T=\"Model\", N=")
                    .integer(nelem)
                    .text(", E=")
                    .integer(nelem)
                    .text("DATAPACKING=POINT, ZONETYPE=FELINESEG")
                    .str());
  put_table_lines(out, 1, nelem, [&](long long i) {
    return point_line(model.node(static_cast<int>(i)), elements.solution.velocity(static_cast<int>(i)));
  });
  put_line(out, "");
  put_table_lines(out, 1, nelem, [&](long long e) {
    return format_i(model.first_node(static_cast<int>(e)), 20) + format_i(model.second_node(static_cast<int>(e)), 20);
  });
}

// Zone 2: the field points with their velocities.
void write_field_zone(std::FILE* out, const FieldPoints& points) {
  const int nfield = points.count();
  put_line(out, FreeLine().text("ZONE T=\"Data\" ").str());
  put_line(out, FreeLine().text("I=").integer(nfield).text("    ZONETYPE=Ordered").str());
  put_line(out, FreeLine().text("DATAPACKING=POINT").str());
  put_line(out, FreeLine().text("DT=(SINGLE SINGLE SINGLE SINGLE)").str());
  put_table_lines(out, 1, nfield, [&](long long j) {
    return point_line(points.position(static_cast<int>(j)), points.velocity(static_cast<int>(j)));
  });
}

}  // namespace

void write_model_field_file(std::FILE* out, const ModelView& model, const ElementResults& elements,
                            const FieldPoints& points) {
  put_line(out, FreeLine().text("TITLE = \"2-D Stokes Flow Model and Field Data Plot\" ").str());
  put_line(out, FreeLine().text("VARIABLES = \"X\", \"Y\", \"U\", \"V\" ").str());
  write_model_zone(out, model, elements);
  write_field_zone(out, points);
}

}  // namespace orm
