/*
 * Builds the contour table as comma-separated text. Whether the motions are empty decides both the
 * header's last four names and the extra cells of each row, so the column counts agree.
 */
#include "output/bodies_file.hpp"

#include "base/report.hpp"
#include "base/shortest_number.hpp"

namespace orm {

std::string bodies_file_header(bool free_bodies) {
  return std::string("contour,first_element,elements,closed,fx,fy,torque,cx,cy,length") +
         (free_bodies ? ",free,u,v,omega" : "");
}

std::string bodies_file_row(int k, const Contour& c, const ContourLoad& f, const ContourMotion* motion) {
  std::string row = std::to_string(k) + "," + std::to_string(c.first_element) + "," + std::to_string(c.elements) +
                    (c.closed ? ",1" : ",0");
  // The order of this list must match the column names in bodies_file_header.
  for (const double v : {f.fx, f.fy, f.torque, c.cx, c.cy, c.length}) {
    row += ',';
    row += shortest_number(v);
  }
  if (motion != nullptr) {
    row += motion->free ? ",1" : ",0";
    for (const double v : {motion->u, motion->v, motion->omega}) {
      row += ',';
      row += shortest_number(v);
    }
  }
  return row;
}

void write_bodies_file(std::FILE* out, const Contours& contours, std::span<const ContourLoad> loads,
                       std::span<const ContourMotion> motions) {
  put_line(out, bodies_file_header(!motions.empty()));
  // Contours are numbered from 1 but stored from 0. The loads, and the motions unless empty, need
  // an entry for every contour.
  for (int k = 1; k <= contours.count(); ++k)
    put_line(out, bodies_file_row(k, contours.list[k - 1], loads[k - 1], motions.empty() ? nullptr : &motions[k - 1]));
}

}  // namespace orm
