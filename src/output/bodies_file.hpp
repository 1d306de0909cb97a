#pragma once
// output_bodies.csv: one row per contour of the boundary, for scripts
// (pandas.read_csv, numpy.loadtxt with skiprows=1, a spreadsheet):
//
//   contour,first_element,elements,closed,fx,fy,torque,cx,cy,length
//
// contour        the contour's number (1, 2, ... in the order of the lowest
//                element numbers)
// first_element  its lowest element number
// elements       how many elements it has
// closed         1 when it is a closed chain of elements, 0 when not
// fx, fy         the force of the fluid on it, -sum t L over its elements
// torque         the torque of the fluid on it about (cx, cy),
//                counter-clockwise positive
// cx, cy         the centroid of its line (midpoints weighted by length)
// length         its length
//
// A model with free bodies adds four columns:
//
//   free,u,v,omega
//
// free           1 for a free body, 0 for a contour of prescribed motion
// u, v, omega    a free body's velocity of its centroid and its angular
//                velocity (counter-clockwise positive); 0 for the others
//
// Every cell is a number; reals in the shortest form that reads back to the
// same double.
#include <cstdio>
#include <span>
#include <string>

#include "model/contours.hpp"

namespace orm {

std::string bodies_file_header(bool free_bodies = false);
std::string bodies_file_row(int k, const Contour& c, const ContourLoad& load, const ContourMotion* motion = nullptr);

// motions: one per contour when the model has free bodies, else empty.
void write_bodies_file(std::FILE* out, const Contours& contours, std::span<const ContourLoad> loads,
                       std::span<const ContourMotion> motions = {});

}  // namespace orm
