/*
 * Formats each element as one fixed-width line and writes elements 1 to nelem through
 * put_table_lines, which is given a function from number to text.
 */
#include "output/element_table.hpp"

#include "base/number_format.hpp"
#include "base/report.hpp"
#include "base/table_lines.hpp"

namespace orm {

std::string element_table_line(int e, cplx u, cplx t) {
  std::string line(1, ' ');
  line += format_i_wide(e, 6);   // I 6, wider only from element 1000000 on
  // With four fields of 16 the line has 1 + 6 + 64 = 71 characters.
  for (double v : {u.real(), u.imag(), t.real(), t.imag()}) line += format_e(v, 16, 8);
  return line;
}

void write_element_table(std::FILE* out, const BoundarySolution& solution) {
  put_table_lines(out, 1, solution.nelem(), [&](long long i) {
    const int e = static_cast<int>(i);
    return element_table_line(e, solution.velocity(e), solution.traction(e));
  });
}

}  // namespace orm
