#pragma once
// The field points of a run and what is known at them: their positions (read
// with the model), whether they lie in the fluid (the model checks), and the
// velocity, pressure and vorticity the field evaluation gives them. One
// member per quantity, each with one entry (or pair) per point; the
// evaluation fills the values, the writers and the summary read them. A new
// quantity at the points is one more member here, sized in field_points_at,
// filled by the evaluation and written by the writers that show it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/pairs.hpp"

namespace orm {

struct FieldPoints {
  std::vector<double> xy;   // positions: point j (from 1) at entries 2j - 2, 2j - 1
  std::vector<double> uv;   // velocities, pairs likewise
  std::vector<double> p;    // pressures, point j at j - 1; empty: velocities alone are evaluated
  // Per point: 1 in the fluid or on its boundary, 0 inside a body or outside
  // the outer boundary; empty when the model was not checked.
  std::vector<std::uint8_t> inside_fluid;
  std::vector<double> w;    // vorticities dv/dx - du/dy, point j at j - 1; empty: not evaluated

  int count() const { return pair_count(std::span<const double>(xy)); }
  // Point j's position and velocity as x + i y, and its pressure (j from 1).
  cplx position(int j) const { return pair_at(xy, j); }
  cplx velocity(int j) const { return pair_at(uv, j); }
  double pressure(int j) const { return p[static_cast<std::size_t>(j - 1)]; }
  double vorticity(int j) const { return w[static_cast<std::size_t>(j - 1)]; }
  bool with_pressure() const { return !p.empty(); }
  bool with_vorticity() const { return !w.empty(); }
  // Point j's evaluated values (those the points have room for).
  void set_values(int j, cplx velocity, double pressure, double vorticity) {
    set_pair(uv, j, velocity);
    if (with_pressure()) p[static_cast<std::size_t>(j - 1)] = pressure;
    if (with_vorticity()) w[static_cast<std::size_t>(j - 1)] = vorticity;
  }
};

// The points at the positions xy (pairs), with room for their velocities,
// pressures and vorticities (zeros) and no fluid flags.
inline FieldPoints field_points_at(std::vector<double> xy) {
  FieldPoints f;
  f.xy = std::move(xy);
  f.uv.assign(f.xy.size(), 0.0);
  f.p.assign(f.xy.size() / 2, 0.0);
  f.w.assign(f.xy.size() / 2, 0.0);
  return f;
}

}  // namespace orm
