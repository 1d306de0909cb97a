#pragma once
// output_boundary.plt, the element table: one line per element in element
// order, a blank, the element number (I6, wider only from element 1000000
// on) and four E16.8 fields, the velocity x, y and the traction x, y.
#include <cstdio>
#include <string>

#include "model/boundary_solution.hpp"

namespace orm {

// The line of element e with velocity u and traction t.
std::string element_table_line(int e, cplx u, cplx t);

void write_element_table(std::FILE* out, const BoundarySolution& solution);

}  // namespace orm
