// A channel through a random array of cylinders: the porous-medium sample.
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
  double x, y;
};

// Random sequential placement: centres drawn uniformly in the middle square
// 0.5 <= x <= 1.5 (the cylinders inside it, half a radius clear of the walls)
// and kept when at least half a radius clear of every cylinder placed before.
// With the radius 1/(4 sqrt(n)) the discs widened by the clearance cover about
// 31 % of the square, far below the jamming limit of such a placement, so a
// few draws per cylinder suffice.
std::vector<Disc> place_discs(int n, double radius, unsigned long long seed) {
  std::mt19937_64 rng(seed);
  const double gap = 0.5 * radius, lo_x = 0.5 + radius, hi_x = 1.5 - radius;
  const double lo_y = radius + gap, hi_y = channel_height - radius - gap;
  const double min_dist2 = (2.0 * radius + gap) * (2.0 * radius + gap);
  std::vector<Disc> discs;
  for (long long draws = 0; static_cast<int>(discs.size()) < n; ++draws) {
    if (draws > 100000LL * n) throw std::runtime_error("no room for the cylinders");
    const double x = lo_x + (hi_x - lo_x) * uniform(rng), y = lo_y + (hi_y - lo_y) * uniform(rng);
    bool clear = true;
    for (const Disc& d : discs) clear = clear && (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) >= min_dist2;
    if (clear) discs.push_back({x, y});
  }
  return discs;
}

}  // namespace

double random_channel_radius(int n) { return 0.25 / std::sqrt(static_cast<double>(n)); }

// The outer boundary is the channel model's (600 elements, walls at rest,
// inlet and outlet with the pressure p = 2 - x and no tangential velocity),
// so the cylinders are elements 601 on and the force reported is their
// total; each cylinder runs clockwise from its rightmost point, at rest.
ExampleModel random_channel_model(int n, int m_per_cylinder, unsigned long long seed, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::random_channel, options);
  const double radius = random_channel_radius(n);
  char title[128];
  std::snprintf(title, sizeof title, "Channel 0<x<2, 0<y<1, %d random cylinders r=%.4g (seed %llu), p=2-x", n,
                radius, seed);
  m.title = title;
  add_channel_boundary(m, 600, OpenEnds::pressure_and_parallel_flow);
  for (const Disc& d : place_discs(n, radius, seed)) {
    std::vector<double> p = circle_points(radius, m_per_cylinder, false, options);
    for (std::size_t q = 0; q < p.size(); q += 2) {
      p[q] += d.x;
      p[q + 1] += d.y;
    }
    add_closed_polygon(m, p, [](double, double, double, double) { return ElementBc{1.0, 1.0, 0.0, 0.0}; });
  }
  for (int q = 1; q <= 9; ++q) add_field_point(m, 1.75, 0.1 * q);
  const double solid = n * pi * radius * radius;
  char notes[1024];
  std::snprintf(notes, sizeof notes,
                "Channel 0 <= x <= 2, 0 <= y <= 1 as in the channel model (elements 1..600, walls at rest, inlet\n"
                "and outlet with the pressure p = 2 - x as normal traction and v = 0) holding %d fixed cylinders of\n"
                "radius %.17g placed at random (seed %llu) in the square 0.5 <= x <= 1.5, each at least half a\n"
                "radius clear of the others and of the walls: elements 601..%d, %d per cylinder, clockwise.\n"
                "Solid fraction of the square %.4f. The force reported is the total force on all cylinders.\n"
                "Permeability of the channel per unit depth: k = mu Q L / (H dP) with L = 2, H = 1, dP = 2.\n",
                n, radius, seed, m.nelem(), m_per_cylinder, solid);
  m.notes = notes;
  return m;
}

}  // namespace orm
