// A cloud of cylinders in a square box: a sedimenting suspension held at
// its velocity, the model of random (not lattice) placement in a closed
// container.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

#include "examples/example_models.hpp"
#include "examples/model_parts.hpp"

namespace orm {

namespace {

// A uniform number in [0, 1) from the top 53 bits of the 64-bit Mersenne
// twister, whose sequence the C++ standard fixes for every seed.
double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

struct Centre {
  double x, y;
};

// Random sequential placement in the box: centres kept when at least
// 2.5 diameters from every centre placed before and 1.25 diameters from the
// walls. The discs of 2.5 diameters cover about 31 % of the box at the
// radius 1/(4 sqrt(n)), far below the jamming limit of such a placement.
// The candidates are binned in cells of the exclusion distance, so a draw
// looks at nine cells only.
std::vector<Centre> place_centres(int n, double radius, double half_side, unsigned long long seed) {
  std::mt19937_64 rng(seed);
  const double spacing = 5.0 * radius, clear = 2.5 * radius;
  const double lo = -half_side + clear, hi = half_side - clear;
  const int nbin = std::max(1, static_cast<int>((hi - lo) / spacing));
  const double bin = (hi - lo) / nbin;
  std::vector<std::vector<int>> bins(static_cast<std::size_t>(nbin) * nbin);
  const auto bin_of = [&](double v) { return std::min(nbin - 1, std::max(0, static_cast<int>((v - lo) / bin))); };
  std::vector<Centre> centres;
  for (long long draws = 0; static_cast<int>(centres.size()) < n; ++draws) {
    if (draws > 100000LL * n) throw std::runtime_error("no room for the cylinders");
    const double x = lo + (hi - lo) * uniform(rng), y = lo + (hi - lo) * uniform(rng);
    const int bx = bin_of(x), by = bin_of(y);
    bool ok = true;
    for (int jy = std::max(0, by - 1); ok && jy <= std::min(nbin - 1, by + 1); ++jy)
      for (int jx = std::max(0, bx - 1); ok && jx <= std::min(nbin - 1, bx + 1); ++jx)
        for (const int k : bins[static_cast<std::size_t>(jy) * nbin + jx]) {
          const double dx = x - centres[k].x, dy = y - centres[k].y;
          if (dx * dx + dy * dy < spacing * spacing) {
            ok = false;
            break;
          }
        }
    if (!ok) continue;
    bins[static_cast<std::size_t>(by) * nbin + bx].push_back(static_cast<int>(centres.size()));
    centres.push_back({x, y});
  }
  return centres;
}

}  // namespace

double cloud_radius(int n) { return 0.25 / std::sqrt(static_cast<double>(n)); }

ExampleModel cloud_model(int n, int m_per_cylinder, unsigned long long seed, const CloudOptions& cloud,
                         const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::cloud, options);
  const double radius = cloud_radius(n), h = 1.0;
  const int per_side = cloud.wall_elements_per_side;
  char title[160];
  if (cloud.free)
    std::snprintf(title, sizeof title, "Box -1<x,y<1%s, %d random free cylinders r=%.4g (seed %llu) pulled by (0, -%g)",
                  cloud.outflow ? " open at x=1" : "", n, radius, seed, cloud.force);
  else
    std::snprintf(title, sizeof title, "Box -1<x,y<1%s, %d random cylinders r=%.4g (seed %llu) moving at (%g, %g)",
                  cloud.outflow ? " open at x=1" : "", n, radius, seed, cloud.u, cloud.v);
  m.title = title;
  // The box counter-clockwise from (-1, -1): bottom, right, top, left.
  std::vector<double> box;
  const double corners[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < per_side; ++i) {
      const double t = static_cast<double>(i) / per_side;
      box.push_back(corners[s][0] + t * (corners[s + 1][0] - corners[s][0]));
      box.push_back(corners[s][1] + t * (corners[s + 1][1] - corners[s][1]));
    }
  const bool outflow = cloud.outflow;
  add_closed_polygon(m, box, [outflow, h](double xm, double, double, double) {
    // The right side is a free outflow (no traction) when asked.
    if (outflow && xm > 0.999999 * h) return ElementBc{2.0, 2.0, 0.0, 0.0};
    return ElementBc{1.0, 1.0, 0.0, 0.0};
  });
  const double u = cloud.free ? 0.0 : cloud.u, v = cloud.free ? 0.0 : cloud.v;
  if (cloud.free) m.sections = "Free bodies: label element fx fy torque\n";
  int body = 0;
  for (const Centre& c : place_centres(n, radius, h, seed)) {
    if (cloud.free) {
      char record[96];
      std::snprintf(record, sizeof record, "%d %d 0 %s 0\n", ++body, m.nelem() + 1, real_text(-cloud.force).c_str());
      m.sections += record;
    }
    std::vector<double> p = circle_points(radius, m_per_cylinder, false, options);
    for (std::size_t q = 0; q < p.size(); q += 2) {
      p[q] += c.x;
      p[q + 1] += c.y;
    }
    add_closed_polygon(m, p, [u, v](double, double, double, double) { return ElementBc{1.0, 1.0, u, v}; });
  }
  char notes[1024];
  std::snprintf(notes, sizeof notes,
                "Box -1 <= x, y <= 1 (elements 1..%d, %d per side, counter-clockwise from (-1, -1); walls at rest%s)\n"
                "holding %d cylinders of radius %.17g placed at random (seed %llu), centres at least 2.5 diameters\n"
                "apart and 1.25 diameters from the walls, each moving with the velocity (%g, %g): elements\n"
                "%d..%d, %d per cylinder, clockwise.\n",
                4 * per_side, per_side, outflow ? ", the right side x = 1 free of traction" : "", n, radius, seed, u,
                v, 4 * per_side + 1, m.nelem(), m_per_cylinder);
  m.notes = notes;
  return m;
}

}  // namespace orm
