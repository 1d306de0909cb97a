/*
 * Builds the fixed lines of the report and the element table as strings and prints nothing itself;
 * the callers decide where each line goes and in what order.
 */
#include "app/report_lines.hpp"

#include "base/number_format.hpp"

namespace orm {

std::vector<std::string> banner_lines() {
  const std::string rule(79, '-');
  return {rule,
          " Program:   Ormavel (V. 1.0.1; Released January 14, 2014);   ",
          "            A fast multiplole BEM code for general 2-D Stokes flow problems    ",
          "            based on the dual boundary integral equation formulation.          ",
          rule};
}

std::vector<std::string> parameter_lines(int nelem, int nfield, double visc, int maxel, int nexp, double tol,
                                         double alpha, double beta) {
  // Each element carries two unknowns, so 500 elements show 1000 DOFs. The 2LL keeps the product
  // in 64 bits: prepare_run echoes these lines before validate_run_parameters rejects an nelem
  // above 1073741823, whose double would overflow an int.
  return {
      "  Total number of elements           =" + format_i(nelem, 12),
      "  Total number of DOFs               =" + format_i(2LL * nelem, 12),
      "  Number of field points             =" + format_i(nfield, 12),
      "  Viscosity of the fluid             =" + format_d(visc, 12, 3),
      "  Max. number of elements in a leaf  =" + format_i(maxel, 12),
      "  Number of terms used in expansions =" + format_i(nexp, 12),
      "  Tolerance for convergence          =" + format_d(tol, 12, 3),
      "  Coupling constant alpha, beta      =" + format_d(alpha, 12, 3) + format_d(beta, 12, 3),
  };
}

std::string timing_line(double cpu_seconds, double wall_seconds) {
  return " Total CPU time, wall-clock time used =" + format_f(cpu_seconds, 10, 2) + " (sec)," +
         format_f(wall_seconds, 10, 2) + " (sec)";
}

std::string element_table_line(int e, double ux, double uy, double tx, double ty) {
  std::string line(1, ' ');
  line += format_i_wide(e, 6);   // I 6, wider only from element 1000000 on
  // The order ux, uy, tx, ty is the column order; a usual line is 1 + 6 + 4 * 16 = 71 characters.
  for (double v : {ux, uy, tx, ty}) line += format_e(v, 16, 8);
  return line;
}

}  // namespace orm
