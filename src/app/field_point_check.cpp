#include "app/field_point_check.hpp"

#include <cmath>
#include <string>

#include "base/fatal.hpp"
#include "base/output_files.hpp"

namespace orm {

void stop_at_non_finite_field_value(std::span<const double> field_uv, std::span<const double> field_p,
                                    std::span<const double> field_xy, int nfield, std::FILE* boundary,
                                    std::FILE* bodies) {
  for (int k = 1; k <= nfield; ++k) {
    if (std::isfinite(field_uv[2 * k - 2]) && std::isfinite(field_uv[2 * k - 1]) && std::isfinite(field_p[k - 1]))
      continue;
    // The element table and the contour table take their names; the other
    // data files (still being written) and an earlier run's files of their
    // names are removed, in the one commit.
    finish_data_file(boundary);
    if (bodies != nullptr) finish_data_file(bodies);
    commit_data_files();
    char where[80];
    std::snprintf(where, sizeof where, " (x = %.6G, y = %.6G)", field_xy[2 * k - 2], field_xy[2 * k - 1]);
    fatal_stop(" input.dat: the computed velocity or pressure at field point " + std::to_string(k) + where +
               " is not finite (NaN or infinity); the element table output_boundary.plt is written, the field"
               " files are not; likely cause: boundary values too large for double arithmetic");
  }
}

}  // namespace orm
