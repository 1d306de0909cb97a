/*
 * Writes the contour loads as comma-separated text, a header line and then one row per contour,
 * each row built as a string before it is put out.
 */
#include "output/bodies_file.hpp"

#include "base/report.hpp"
#include "base/shortest_number.hpp"

namespace orm {

std::string bodies_file_header() { return "contour,first_element,elements,closed,fx,fy,torque,cx,cy,length"; }

std::string bodies_file_row(int k, const Contour& c, const ContourLoad& f) {
  std::string row = std::to_string(k) + "," + std::to_string(c.first_element) + "," + std::to_string(c.elements) +
                    (c.closed ? ",1" : ",0");
  // The order must match the last six header names, since readers find columns by position or
  // name.
  for (const double v : {f.fx, f.fy, f.torque, c.cx, c.cy, c.length}) {
    row += ',';
    row += shortest_number(v);
  }
  return row;
}

void write_bodies_file(std::FILE* out, const Contours& contours, std::span<const ContourLoad> loads) {
  put_line(out, bodies_file_header());
  for (int k = 1; k <= contours.count(); ++k) put_line(out, bodies_file_row(k, contours.list[k - 1], loads[k - 1]));
}

}  // namespace orm
