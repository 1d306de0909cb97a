#pragma once
// The fixed lines of the run report and the element table.
#include <string>
#include <vector>

namespace orm {

// The five banner lines (hyphen rule, program line, two description lines,
// hyphen rule).
std::vector<std::string> banner_lines();

// The seven parameter lines and the coupling-constant line of the echo.
std::vector<std::string> parameter_lines(int nelem, int nfield, double visc, int maxel, int nexp, double tol,
                                         double alpha, double beta);

// " Total CPU time, wall-clock time used =" F10.2 " (sec)," F10.2 " (sec)".
std::string timing_line(double cpu_seconds, double wall_seconds);

// One element-table line: a blank, I6 element number, four E16.8 fields.
std::string element_table_line(int e, double ux, double uy, double tx, double ty);

}  // namespace orm
