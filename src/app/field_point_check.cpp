#include "app/field_point_check.hpp"

#include <cmath>
#include <string>

#include "base/fatal.hpp"
#include "base/output_files.hpp"

namespace orm {

void stop_at_non_finite_field_value(const FieldPoints& points, std::FILE* boundary, std::FILE* bodies) {
  for (int k = 1; k <= points.count(); ++k) {
    const cplx v = points.velocity(k);
    if (std::isfinite(v.real()) && std::isfinite(v.imag()) && std::isfinite(points.pressure(k)) &&
        (!points.with_vorticity() || std::isfinite(points.vorticity(k))))
      continue;
    if (boundary != nullptr) {
      // The element table and the contour table take their names; the
      // other data files (still being written) and an earlier run's files
      // of their names are removed, in the one commit.
      finish_data_file(boundary);
      if (bodies != nullptr) finish_data_file(bodies);
      commit_data_files();
    }
    char where[80];
    const cplx at = points.position(k);
    std::snprintf(where, sizeof where, " (x = %.6G, y = %.6G)", at.real(), at.imag());
    fatal_stop(" input.dat: the computed velocity, pressure or vorticity at field point " + std::to_string(k) + where +
               " is not finite (NaN or infinity); the element table output_boundary.plt is written, the field"
               " files are not; likely cause: boundary values too large for double arithmetic");
  }
}

}  // namespace orm
