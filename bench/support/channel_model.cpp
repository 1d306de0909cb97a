#include "support/channel_model.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include "base/report.hpp"
#include "base/views.hpp"
#include "examples/example_models.hpp"
#include "examples/prepared_block.hpp"
#include "model/geometry.hpp"
#include "tree/quadtree.hpp"

namespace orm_bench {

namespace {

constexpr int per_cylinder = 96;
constexpr double radius = 0.25;
constexpr int generator_wall_elements = 600;

// Appends a closed polygon of n nodes, counter-clockwise when ccw.
void add_loop(orm::ExampleModel& m, const std::vector<double>& xy, double type, double vx, double vy) {
  const int base = static_cast<int>(m.node_xy.size() / 2);
  const int n = static_cast<int>(xy.size() / 2);
  for (int i = 0; i < n; ++i) {
    m.node_xy.push_back(xy[2 * i]);
    m.node_xy.push_back(xy[2 * i + 1]);
    m.elem_nodes.push_back(base + i + 1);
    m.elem_nodes.push_back(base + (i + 1) % n + 1);
    m.elem_bc.insert(m.elem_bc.end(), {type, type, vx, vy});
  }
}

// The channel [0, 2K] x [0, K] (cylinders of radius 1/4 one unit apart, so
// that wall and cylinder elements have about the same length at every size)
// with nw elements on its walls (counter-
// clockwise; velocities on the long walls, tractions on the ends) and K x K
// cylinders (clockwise, at rest) centred at (K/2 + i + 1/2, j + 1/2).
orm::ExampleModel uniform_channel_model(int k, int nw) {
  orm::ExampleModel m;
  m.visc = 1.0;
  m.alpha = 1.0;
  m.beta = 0.5;
  const double len = 2.0 * k, hgt = k;
  const int n_long = std::max(4, static_cast<int>(std::lround(nw * len / (2 * (len + hgt)))));
  const int n_end = std::max(4, (nw - 2 * n_long) / 2);
  const int base = static_cast<int>(m.node_xy.size() / 2);
  const auto edge = [&](double x0, double y0, double x1, double y1, int n, double type, double vx, double vy) {
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      m.node_xy.push_back(x0 + t * (x1 - x0));
      m.node_xy.push_back(y0 + t * (y1 - y0));
      m.elem_bc.insert(m.elem_bc.end(), {type, type, vx, vy});
    }
  };
  edge(0.0, 0.0, len, 0.0, n_long, 1.0, 0.0, 0.0);   // bottom wall at rest
  edge(len, 0.0, len, hgt, n_end, 2.0, 0.0, 0.0);    // outflow: free
  edge(len, hgt, 0.0, hgt, n_long, 1.0, 0.0, 0.0);   // top wall at rest
  edge(0.0, hgt, 0.0, 0.0, n_end, 2.0, 1.0, 0.0);    // inflow: pushed
  const int nwall = static_cast<int>(m.node_xy.size() / 2) - base;
  for (int i = 0; i < nwall; ++i) {
    m.elem_nodes.push_back(base + i + 1);
    m.elem_nodes.push_back(base + (i + 1) % nwall + 1);
  }
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      std::vector<double> xy;
      for (int q = 0; q < per_cylinder; ++q) {
        const double phi = -6.283185307179586 * q / per_cylinder;   // clockwise: normals into the cylinder
        xy.push_back(0.5 * k + i + 0.5 + radius * std::cos(phi));
        xy.push_back(j + 0.5 + radius * std::sin(phi));
      }
      add_loop(m, xy, 1.0, 0.0, 0.0);
    }
  return m;
}

}  // namespace

std::unique_ptr<ChannelBlock> channel_block(int nelem, int kdim, ChannelKind kind) {
  ChannelChoice choice;
  choice.kind = kind;
  return channel_block(nelem, kdim, choice);
}

std::unique_ptr<ChannelBlock> channel_block(int nelem, int kdim, const ChannelChoice& choice) {
  int k = 0;
  orm::ExampleModel m;
  if (choice.cylinders > 0) {
    k = choice.cylinders;
    m = orm::channel_model(k, std::max(3, choice.per_cylinder), {1.0, 1.0, 0.5});
  } else if (choice.kind == ChannelKind::uniform) {
    k = std::max(1, static_cast<int>(std::lround(std::sqrt(nelem / (per_cylinder + 4.0)))));
    m = uniform_channel_model(k, std::max(16, nelem - per_cylinder * k * k));
  } else {
    k = std::max(1, static_cast<int>(std::lround(std::sqrt(std::max(nelem - generator_wall_elements, 0) /
                                                           static_cast<double>(per_cylinder)))));
    m = orm::channel_model(k, per_cylinder, {1.0, 1.0, 0.5});
  }
  orm::ControlValues c = orm::control_values_for(m);
  if (choice.maxel > 0 || choice.order > 0) {
    // The generator sizes the tree's capacities for its own maxel: size them
    // again, generously, for the leaf size asked.
    if (choice.maxel > 0) c.maxel = choice.maxel;
    const long long n = m.nelem();
    c.ncellmx = static_cast<int>(std::max<long long>(c.ncellmx, std::min<long long>(4 * n, 1 + 15 * n)));
    c.nleafmx = static_cast<int>(std::max<long long>(c.nleafmx, n));
    c.nwksz = static_cast<int>(std::max<long long>(c.nwksz, std::min<long long>(4LL * c.maxel * n, 4 * n * n)));
    if (choice.order > 0) c.nexp = c.nexpl = choice.order;
  }
  orm::ControlParameters cp = orm::control_parameters_of(c);
  cp.kdim = kdim;
  orm::ModelHeader mh;
  mh.nelem = m.nelem();
  mh.visc = m.visc;
  mh.alpha = m.alpha;
  mh.beta = m.beta;
  // The buffers move with their owners, so the view stays valid.
  return std::unique_ptr<ChannelBlock>(
      new ChannelBlock{orm::prepare_model_block({m.node_xy, m.elem_nodes, m.elem_bc}, cp, mh), k});
}

double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace orm_bench
