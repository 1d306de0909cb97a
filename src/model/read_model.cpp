#include "model/read_model.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "model/geometry.hpp"

namespace orm {

namespace {

// A coordinate beyond the model sizes the kernels can carry stops the run at
// its record.
double checked_coordinate(InputReader& in, double v, const char* what, long long index) {
  if (std::fabs(v) <= largest_model_coordinate) return v;
  fatal_stop(" " + in.name() + ", line " + std::to_string(in.line_number()) + ": " + what + " " +
             std::to_string(index) + " is beyond the supported model size (found " + message_number(v) + "): " +
             model_size_remedy);
}

// Node records: label (ignored), x, y.
void read_nodes(InputReader& in, int nelem, std::span<double> node_xy) {
  in.skip_line("the heading line before the node records");
  for (int i = 1; i <= nelem; ++i) {
    in.begin_group();
    in.read_record_label("label of node", i);
    x_of(node_xy, i) = checked_coordinate(in, in.read_real("x of node", i), "x of node", i);
    y_of(node_xy, i) = checked_coordinate(in, in.read_real("y of node", i), "y of node", i);
  }
}

// Element records: label (ignored), first node, second node, type x, type y,
// value x, value y. The type codes are kept exactly as written.
void read_elements(InputReader& in, const ModelView& model) {
  in.skip_line("the heading line before the element records");
  for (int e = 1; e <= model.nelem; ++e) {
    in.begin_group();
    in.read_record_label("label of element", e);
    const int first = in.read_int("first node of element", e);
    const int second = in.read_int("second node of element", e);
    model.set_nodes(e, first, second);
    const double type_x = in.read_real("type x of element", e);
    const double type_y = in.read_real("type y of element", e);
    const double value_x = in.read_real("value x of element", e);
    const double value_y = in.read_real("value y of element", e);
    model.set_condition(e, type_x, type_y, {value_x, value_y});
  }
}

// Field-point records: label (ignored), x, y; the heading and the records
// exist only when there are field points.
void read_field_points(InputReader& in, int nfield, std::span<double> field_xy) {
  if (nfield <= 0) return;
  in.skip_line("the heading line before the field-point records");
  for (int k = 1; k <= nfield; ++k) {
    in.begin_group();
    in.read_record_label("label of field point", k);
    x_of(field_xy, k) = checked_coordinate(in, in.read_real("x of field point", k), "x of field point", k);
    y_of(field_xy, k) = checked_coordinate(in, in.read_real("y of field point", k), "y of field point", k);
  }
}

}  // namespace

Square read_model(InputReader& in, const ModelView& model, std::span<double> field_xy, int nfield) {
  read_nodes(in, model.nelem, model.node_xy);
  read_elements(in, model);
  read_field_points(in, nfield, field_xy);
  return compute_element_geometry(model, in.name());
}

}  // namespace orm
