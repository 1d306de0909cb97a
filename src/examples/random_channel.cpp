// A channel through a random array of cylinders: the porous-medium sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

#include "examples/example_models.hpp"
#include "examples/model_parts.hpp"

#include "base/constants.hpp"

namespace orm {

namespace {

// A uniform number in [0, 1) from the top 53 bits of the 64-bit Mersenne
// twister, whose sequence the C++ standard fixes for every seed; the
// library's distributions are not fixed by it, so they are not used.
double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

struct Disc {
  double x, y, r;
};

// Random sequential placement: centres drawn uniformly in the middle half
// L/4 <= x <= 3L/4 of the channel (the cylinders inside it, half a radius
// clear of the walls) and kept when at least half a radius (the larger of
// the two) clear of every cylinder placed before; with a range of radii
// each cylinder draws its radius first. With the radius of
// random_channel_radius the discs widened by the clearance cover about 31 %
// of the middle half, far below the jamming limit of such a placement, so a
// few draws per cylinder suffice.
std::vector<Disc> place_discs(int n, const RandomChannelOptions& c, double radius, unsigned long long seed) {
  std::mt19937_64 rng(seed);
  const bool range = c.radius_min > 0.0 && c.radius_max > c.radius_min;
  const double x0 = 0.25 * c.length, x1 = 0.75 * c.length;
  std::vector<Disc> discs;
  for (long long draws = 0; static_cast<int>(discs.size()) < n; ++draws) {
    if (draws > 100000LL * n) throw std::runtime_error("no room for the cylinders");
    const double r = range ? c.radius_min + (c.radius_max - c.radius_min) * uniform(rng) : radius;
    const double gap = 0.5 * r, lo_x = x0 + r, hi_x = x1 - r;
    const double lo_y = r + gap, hi_y = c.height - r - gap;
    if (!(lo_x < hi_x) || !(lo_y < hi_y)) throw std::runtime_error("the cylinders are wider than the channel");
    const double x = lo_x + (hi_x - lo_x) * uniform(rng), y = lo_y + (hi_y - lo_y) * uniform(rng);
    bool clear = true;
    for (const Disc& d : discs) {
      const double apart = r + d.r + 0.5 * std::max(r, d.r);
      clear = clear && (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) >= apart * apart;
    }
    if (clear) discs.push_back({x, y, r});
  }
  return discs;
}

}  // namespace

double random_channel_radius(int n, const RandomChannelOptions& c) {
  // 1/(4 sqrt(n)) of the side of a square of the middle half's area.
  const double area = 0.5 * c.length * c.height;
  return 0.25 / std::sqrt(static_cast<double>(n) / area);
}

// The outer boundary is the channel model's (600 elements, walls at rest,
// inlet and outlet with the pressure p = L - x and no tangential velocity),
// so the cylinders are elements 601 on and the force reported is their
// total; each cylinder runs clockwise from its rightmost point, at rest.
ExampleModel random_channel_model(int n, int m_per_cylinder, unsigned long long seed, const ModelOptions& options,
                                  const RandomChannelOptions& channel) {
  ExampleModel m = empty_model(ExampleKind::random_channel, options);
  const double radius = random_channel_radius(n, channel);
  const bool range = channel.radius_min > 0.0 && channel.radius_max > channel.radius_min;
  const double length = channel.length, height = channel.height;
  char title[160], radii[64];
  if (range)
    std::snprintf(radii, sizeof radii, "r=%.4g..%.4g", channel.radius_min, channel.radius_max);
  else
    std::snprintf(radii, sizeof radii, "r=%.4g", radius);
  std::snprintf(title, sizeof title, "Channel 0<x<%g, 0<y<%g, %d random cylinders %s (seed %llu), p=%g-x", length,
                height, n, radii, seed, length);
  m.title = title;
  add_channel_boundary(m, 600, OpenEnds::pressure_and_parallel_flow, length, height);
  double solid = 0.0;
  for (const Disc& d : place_discs(n, channel, radius, seed)) {
    std::vector<double> p = circle_points(d.r, m_per_cylinder, false, options);
    for (std::size_t q = 0; q < p.size(); q += 2) {
      p[q] += d.x;
      p[q + 1] += d.y;
    }
    add_closed_polygon(m, p, [](double, double, double, double) { return ElementBc{1.0, 1.0, 0.0, 0.0}; });
    solid += pi * d.r * d.r;
  }
  for (int q = 1; q <= 9; ++q) add_field_point(m, 0.875 * length, 0.1 * q * height);
  char notes[1400], sizes[160];
  if (range)
    std::snprintf(sizes, sizeof sizes, "radii drawn uniformly from %g to %g", channel.radius_min,
                  channel.radius_max);
  else
    std::snprintf(sizes, sizeof sizes, "radius %.17g", radius);
  std::snprintf(notes, sizeof notes,
                "Channel 0 <= x <= %g, 0 <= y <= %g (elements 1..600, walls at rest, inlet and outlet with the\n"
                "pressure p = %g - x as normal traction and v = 0) holding %d fixed cylinders of %s placed at\n"
                "random (seed %llu) in the middle half %g <= x <= %g, each at least half a radius clear of the\n"
                "others and of the walls: elements 601..%d, %d per cylinder, clockwise. Solid fraction of the\n"
                "middle half %.4f. The force reported is the total force on all cylinders. Permeability of the\n"
                "channel per unit depth: k = mu Q L / (H dP) with L = %g, H = %g, dP = %g.\n",
                length, height, length, n, sizes, seed, 0.25 * length, 0.75 * length, m.nelem(), m_per_cylinder,
                solid / (0.5 * length * height), length, height, length);
  m.notes = notes;
  char field[160];
  std::snprintf(field, sizeof field, "The field points are a profile across the channel at x = %g.\n", 0.875 * length);
  m.field_notes = field;
  return m;
}

}  // namespace orm
