/*
 * Turns run parameters and times into the report's fixed lines of text, keeping no state and
 * printing nothing, so the caller decides where each line goes.
 */
#include "app/report_lines.hpp"

#include "base/number_format.hpp"

namespace orm {

std::vector<std::string> banner_lines() {
  // Parentheses are needed here: braces would pick the initializer-list constructor and give two
  // characters instead of 79 hyphens.
  const std::string rule(79, '-');
  return {rule,
          " Program:   Ormavel (V. 1.0.1; Released January 14, 2014);   ",
          "            A fast multiplole BEM code for general 2-D Stokes flow problems    ",
          "            based on the dual boundary integral equation formulation.          ",
          rule};
}

std::vector<std::string> parameter_lines(const ControlParameters& cp, const ModelHeader& mh) {
  // Two unknowns per element; 2LL widens the product, so 1500000000 elements give 3000000000,
  // which a 32-bit int cannot hold.
  return {
      "  Total number of elements           =" + format_i(mh.nelem, 12),
      "  Total number of DOFs               =" + format_i(2LL * mh.nelem, 12),
      "  Number of field points             =" + format_i(mh.nfield, 12),
      "  Viscosity of the fluid             =" + format_d(mh.visc, 12, 3),
      "  Max. number of elements in a leaf  =" + format_i(cp.maxel, 12),
      "  Number of terms used in expansions =" + format_i(cp.nexp, 12),
      "  Tolerance for convergence          =" + format_d(cp.tol, 12, 3),
      "  Coupling constant alpha, beta      =" + format_d(mh.alpha, 12, 3) + format_d(mh.beta, 12, 3),
  };
}

std::string timing_line(double cpu_seconds, double wall_seconds) {
  // Both times are in seconds with two decimals, so 12.5 shows as 12.50.
  return " Total CPU time, wall-clock time used =" + format_f(cpu_seconds, 10, 2) + " (sec)," +
         format_f(wall_seconds, 10, 2) + " (sec)";
}

}  // namespace orm
