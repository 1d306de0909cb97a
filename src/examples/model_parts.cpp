// The building blocks of the example models (see model_parts.hpp).
#include "examples/model_parts.hpp"

#include "base/constants.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orm {


// Appends the closed polygon through `points` (x, y pairs): element i runs
// from its node i to node i + 1, the last back to the first. The rule gets
// each element's midpoint and unit normal (the direction turned clockwise).
void add_closed_polygon(ExampleModel& m, const std::vector<double>& points, const BcRule& rule) {
  const int first = static_cast<int>(m.node_xy.size() / 2) + 1;
  const int count = static_cast<int>(points.size() / 2);
  m.node_xy.insert(m.node_xy.end(), points.begin(), points.end());
  for (int i = 0; i < count; ++i) {
    const int j = (i + 1) % count;
    const cplx a = pair_at(points, i + 1), b = pair_at(points, j + 1);
    const double xa = a.real(), ya = a.imag(), xb = b.real(), yb = b.imag();
    const double len = std::sqrt((yb - ya) * (yb - ya) + (xa - xb) * (xa - xb));
    const ElementBc bc = rule((xa + xb) * 0.5, (ya + yb) * 0.5, (yb - ya) / len, (xa - xb) / len);
    m.elem_nodes.insert(m.elem_nodes.end(), {first + i, first + j});
    m.elem_bc.insert(m.elem_bc.end(), {bc.type_x, bc.type_y, bc.value_x, bc.value_y});
  }
}

std::vector<double> circle_points(double radius, int n, bool counter_clockwise, const ModelOptions& options) {
  if (options.midpoints_on_circle) radius /= std::cos(pi / n);
  std::vector<double> p;
  for (int i = 0; i < n; ++i) {
    const double angle = (counter_clockwise ? 2.0 : -2.0) * pi * i / n;
    p.push_back(radius * std::cos(angle));
    p.push_back(radius * std::sin(angle));
  }
  return p;
}

BcRule velocity_bc(const std::function<std::pair<double, double>(double, double)>& velocity) {
  return [velocity](double xm, double ym, double, double) {
    const auto [u, v] = velocity(xm, ym);
    return ElementBc{1.0, 1.0, u, v};
  };
}

// A field point, with the exact velocity there when the flow is known.
void add_field_point(ExampleModel& m, double x, double y) {
  m.field_xy.insert(m.field_xy.end(), {x, y});
  if (!has_exact_flow(m.kind)) return;
  const auto [u, v] = exact_velocity(m.kind, m.visc, x, y);
  m.exact_uv.insert(m.exact_uv.end(), {u, v});
}

// Field points on the ray at `angle` through the given radii.
void add_radial_field_points(ExampleModel& m, double angle, const std::vector<double>& radii) {
  for (const double r : radii) add_field_point(m, r * std::cos(angle), r * std::sin(angle));
}

ExampleModel empty_model(ExampleKind kind, const ModelOptions& o) {
  ExampleModel m;
  m.kind = kind;
  m.visc = o.visc;
  m.alpha = o.alpha;
  m.beta = o.beta;
  return m;
}

std::string real_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.16E", v);
  return buf;
}

std::string code_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

int with_margin(long long needed) {
  return static_cast<int>(std::min<long long>(INT_MAX, std::max<long long>(100, needed + needed / 4 + 10)));
}

// The channel of the Poiseuille and channel models (model_parts.hpp).
namespace {

void add_channel_sides(ExampleModel& m, int n_wall, int n_outlet, int n_inlet, OpenEnds ends, double length,
                       double height, double p0) {
  std::vector<double> p;
  for (int i = 0; i < n_wall; ++i) p.insert(p.end(), {length * i / n_wall, 0.0});
  for (int i = 0; i < n_outlet; ++i) p.insert(p.end(), {length, height * i / n_outlet});
  for (int i = 0; i < n_wall; ++i) p.insert(p.end(), {length - length * i / n_wall, height});
  for (int i = 0; i < n_inlet; ++i) p.insert(p.end(), {0.0, height - height * i / n_inlet});
  add_closed_polygon(m, p, [ends, height, p0](double xm, double ym, double nx, double ny) {
    if (std::fabs(ny) > 0.5) return ElementBc{1.0, 1.0, 0.0, 0.0};   // wall
    const double shear = poiseuille_g * (height - 2.0 * ym) / 2.0;  // sigma_xy
    const double pressure = p0 - poiseuille_g * xm;
    if (ends == OpenEnds::pressure_and_parallel_flow) return ElementBc{2.0, 1.0, -pressure * nx, 0.0};
    return ElementBc{2.0, 2.0, -pressure * nx, shear * nx};          // t = sigma.n, n = (+-1, 0)
  });
}

}  // namespace

void add_channel_boundary(ExampleModel& m, int n, OpenEnds ends) {
  const int n_wall = n / 3, n_outlet = (n - 2 * n_wall) / 2, n_inlet = n - 2 * n_wall - n_outlet;
  add_channel_sides(m, n_wall, n_outlet, n_inlet, ends, channel_length, channel_height, poiseuille_p0);
}

void add_channel_boundary(ExampleModel& m, int n, OpenEnds ends, double length, double height) {
  const int n_wall = std::max(1, static_cast<int>(std::lround(n * length / (2.0 * (length + height)))));
  const int n_outlet = std::max(1, (n - 2 * n_wall) / 2), n_inlet = std::max(1, n - 2 * n_wall - n_outlet);
  add_channel_sides(m, n_wall, n_outlet, n_inlet, ends, length, height, poiseuille_g * length);
}

// Distance from the point p to the segment from a to b.
double segment_distance(cplx p, cplx a, cplx b) {
  const double x = p.real(), y = p.imag(), xa = a.real(), ya = a.imag(), xb = b.real(), yb = b.imag();
  const double dx = xb - xa, dy = yb - ya, len2 = dx * dx + dy * dy;
  const double s = std::clamp(((x - xa) * dx + (y - ya) * dy) / len2, 0.0, 1.0);
  return std::hypot(x - (xa + s * dx), y - (ya + s * dy));
}

// Winding number of the whole boundary about (x, y): the sum of the angles
// the elements subtend, over 2 pi. The outer boundary runs counter-clockwise
// and every body clockwise, so it is 1 exactly in the fluid.
int boundary_winding_number(const ExampleModel& m, double x, double y) {
  double angle = 0.0;
  for (int e = 1; e <= m.nelem(); ++e) {
    const cplx a = m.start_of(e) - cplx(x, y), b = m.end_of(e) - cplx(x, y);
    const double ax = a.real(), ay = a.imag(), bx = b.real(), by = b.imag();
    angle += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
  }
  return static_cast<int>(std::lround(angle / (2.0 * pi)));
}

bool in_fluid_with_margin(const ExampleModel& m, double x, double y) {
  // The fluid lies inside the outer boundary, or around the bodies of a
  // periodic array (which has none).
  if (boundary_winding_number(m, x, y) != (m.kind == ExampleKind::periodic_array ? 0 : 1)) return false;
  for (int e = 1; e <= m.nelem(); ++e) {
    const cplx a = m.start_of(e), b = m.end_of(e), d = b - a;
    if (segment_distance(cplx(x, y), a, b) < std::hypot(d.real(), d.imag())) return false;
  }
  return true;
}

}  // namespace orm
