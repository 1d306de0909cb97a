// Arrays of cylinders in a periodic cell: the square and the hexagonal
// lattice and a random placement at a given area fraction, the models of
// porous media whose permeability the cell's summary gives.
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "examples/model_parts.hpp"
#include "base/constants.hpp"

namespace orm {

namespace {

double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

struct Centre {
  double x, y;
};

// Random sequential placement in the cell lx x ly: centres kept when their
// nearest periodic image of every centre placed before is at least `spacing`
// away.
std::vector<Centre> random_centres(int n, double lx, double ly, double spacing, unsigned long long seed) {
  std::mt19937_64 rng(seed);
  std::vector<Centre> centres;
  for (long long draws = 0; static_cast<int>(centres.size()) < n; ++draws) {
    if (draws > 100000LL * n) throw std::runtime_error("no room for the cylinders");
    const double x = lx * uniform(rng), y = ly * uniform(rng);
    bool clear = true;
    for (const Centre& c : centres) {
      double dx = x - c.x, dy = y - c.y;
      dx -= lx * std::round(dx / lx);
      dy -= ly * std::round(dy / ly);
      clear = clear && dx * dx + dy * dy >= spacing * spacing;
    }
    if (clear) centres.push_back({x, y});
  }
  return centres;
}

}  // namespace

ExampleModel periodic_array_model(const PeriodicArrayOptions& array, int k, int m_per_cylinder,
                                  const ModelOptions& options) {
  const PeriodicLayout layout = array.layout;
  const double fraction = array.fraction;
  const bool free = array.free_force > 0.0;
  ExampleModel m = empty_model(ExampleKind::periodic_array, options);
  if (!(fraction > 0.0 && fraction < 0.9)) throw std::invalid_argument("area fraction out of range");
  // Every cylinder has a cell of area a: 1 (square, random) or sqrt(3)/2
  // (hexagonal, rows of unit spacing sqrt(3)/2 apart, every other one
  // shifted by a half).
  const double h = std::sqrt(3.0) / 2.0;
  const double lx = k, ly = layout == PeriodicLayout::hexagonal ? k * h : k;
  const double area = layout == PeriodicLayout::hexagonal ? h : 1.0;
  const double radius = std::sqrt(fraction * area / pi);
  std::vector<Centre> centres;
  if (layout == PeriodicLayout::random) {
    centres = random_centres(k * k, lx, ly, 2.5 * radius, array.seed);
  } else {
    for (int j = 0; j < k; ++j)
      for (int i = 0; i < k; ++i) {
        if (layout == PeriodicLayout::square)
          centres.push_back({i + 0.5, j + 0.5});
        else
          centres.push_back({i + 0.25 + 0.5 * (j % 2), (j + 0.5) * h});
      }
  }
  if (layout == PeriodicLayout::hexagonal && 2 * radius >= 1.0) throw std::invalid_argument("cylinders overlap");
  if (layout == PeriodicLayout::square && 2 * radius >= 1.0) throw std::invalid_argument("cylinders overlap");
  std::string bodies = "Free bodies: label element fx fy torque\n";
  for (const Centre& c : centres) {
    bodies += std::to_string(&c - centres.data() + 1) + " " + std::to_string(m.nelem() + 1) + " 0 " +
              real_text(-array.free_force) + " 0\n";
    std::vector<double> p = circle_points(radius, m_per_cylinder, false, options);
    for (std::size_t q = 0; q < p.size(); q += 2) {
      p[q] += c.x;
      p[q + 1] += c.y;
    }
    add_closed_polygon(m, p, [](double, double, double, double) { return ElementBc{1.0, 1.0, 0.0, 0.0}; });
  }
  static const char* names[] = {"square", "hexagonal", "random"};
  const char* name = names[static_cast<int>(layout)];
  char title[128];
  std::snprintf(title, sizeof title, "Periodic %s array of %d cylinders, area fraction %.4g", name, k * k, fraction);
  m.title = title;
  // Free cylinders alone: the gradient that balances their pulls, n F / A.
  const std::string gradient =
      free ? "0 " + real_text(-array.free_force * static_cast<double>(centres.size()) / (lx * ly)) : "-1 0";
  m.sections = "Periodic: Lx Ly gx gy\n" + real_text(lx) + " " + real_text(ly) + " " + gradient + "\n" +
               (free ? bodies : std::string());
  const char* placed = layout == PeriodicLayout::random ? "placed at random, centres 2.5 radii apart" : name;
  char notes[1024];
  if (free)
    std::snprintf(notes, sizeof notes,
                  "A periodic cell %.17g x %.17g holding %d free cylinders of radius %.17g (%s, area fraction\n"
                  "%.6g), %d elements each, clockwise, each pulled by the force (0, -%.17g), the mean pressure\n"
                  "gradient balancing the pulls. output_bodies.csv gives their velocities in the frame of zero\n"
                  "volume flux.\n",
                  lx, ly, k * k, radius, placed, fraction, m_per_cylinder, array.free_force);
  else
    std::snprintf(notes, sizeof notes,
                  "A periodic cell %.17g x %.17g holding %d fixed cylinders of radius %.17g (%s, area fraction\n"
                  "%.6g), %d elements each, clockwise, driven by the mean pressure gradient (-1, 0). The summary's\n"
                  "periodic block gives the mean velocity and the permeability tensor; F/(mu U) per cylinder is\n"
                  "(cell area / cylinders) / mean velocity.\n",
                  lx, ly, k * k, radius, placed, fraction, m_per_cylinder);
  m.notes = notes;
  return m;
}

}  // namespace orm
