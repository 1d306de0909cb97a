#include "output/model_field_file.hpp"

#include <initializer_list>
#include <string>

#include "base/number_format.hpp"
#include "base/report.hpp"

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
  for (int i = 1; i <= nelem; ++i) put_line(out, point_line(model.node(i), elements.solution.velocity(i)));
  put_line(out, "");
  for (int e = 1; e <= nelem; ++e) put_line(out, format_i(model.first_node(e), 20) + format_i(model.second_node(e), 20));
}

// Zone 2: the field points with their velocities.
void write_field_zone(std::FILE* out, const FieldPoints& points) {
  const int nfield = points.count();
  put_line(out, FreeLine().text("ZONE T=\"Data\" ").str());
  put_line(out, FreeLine().text("I=").integer(nfield).text("    ZONETYPE=Ordered").str());
  put_line(out, FreeLine().text("DATAPACKING=POINT").str());
  put_line(out, FreeLine().text("DT=(SINGLE SINGLE SINGLE SINGLE)").str());
  for (int j = 1; j <= nfield; ++j) put_line(out, point_line(points.position(j), points.velocity(j)));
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
