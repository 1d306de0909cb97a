/*
 * Builds boundary models out of closed loops of points, fills in their boundary codes and control
 * values, and offers small helpers to compare operator results. Point generators feed add_loop,
 * which numbers nodes and elements; the codes are set afterwards, over the finished element list.
 * Nodes are stored from zero but elements refer to them from one, so lookups subtract one.
 */
#include "operator/operator_models.hpp"

#include <cmath>
#include <random>

#include "model/roles.hpp"

namespace orm_test {

// Node numbers continue after the loops already present, and the modulo joins the last point to
// the first. With 4 nodes present and 3 points, the elements are (5,6), (6,7) and (7,5).
void LoopModel::add_loop(const std::vector<TestNode>& pts) {
  const int base = static_cast<int>(nodes.size());
  const int n = static_cast<int>(pts.size());
  for (int i = 0; i < n; ++i) {
    nodes.push_back(pts[i]);
    TestElement e;
    e.a = base + i + 1;
    e.b = base + (i + 1) % n + 1;
    elements.push_back(e);
  }
}

std::vector<TestNode> circle_points(int n, double r, double cx, double cy, bool counter_clockwise) {
  std::vector<TestNode> p(n);
  for (int i = 0; i < n; ++i) {
    const double phi = (counter_clockwise ? 1.0 : -1.0) * 6.283185307179586 * i / n;
    p[i] = {cx + r * std::cos(phi), cy + r * std::sin(phi)};
  }
  return p;
}

// Each side omits its final corner, which the next side supplies, so no point repeats and the
// total is 2(nx + ny).
std::vector<TestNode> rectangle_points(int nx, int ny, double x0, double x1, double y0, double y1) {
  std::vector<TestNode> p;
  for (int i = 0; i < nx; ++i) p.push_back({x0 + (x1 - x0) * i / nx, y0});
  for (int i = 0; i < ny; ++i) p.push_back({x1, y0 + (y1 - y0) * i / ny});
  for (int i = 0; i < nx; ++i) p.push_back({x1 - (x1 - x0) * i / nx, y1});
  for (int i = 0; i < ny; ++i) p.push_back({x0, y1 - (y1 - y0) * i / ny});
  return p;
}

LoopModel channel_with_cylinders(int k, int m, int wall_x, int wall_y) {
  LoopModel model;
  model.add_loop(rectangle_points(wall_x, wall_y, 0.0, 1.5, 0.0, 1.0));
  // Taken before the cylinders are added, this count separates rectangle elements from cylinder
  // elements below.
  const std::size_t walls = model.elements.size();
  for (int by = 0; by < k; ++by)
    for (int bx = 0; bx < k; ++bx)
      model.add_loop(circle_points(m, 0.3 / k, 1.5 * (bx + 0.5) / k, (by + 0.5) / k, false));
  for (std::size_t i = 0; i < model.elements.size(); ++i) {
    TestElement& e = model.elements[i];
    const double xa = model.nodes[e.a - 1].x, xb = model.nodes[e.b - 1].x;
    // Exact equality works because the points of a vertical side all carry the same x, 0.0 or 1.5.
    // The index test keeps out vertical cylinder elements.
    const bool end = i < walls && xa == xb;
    e.type_x = e.type_y = end ? 2.0 : 1.0;
    e.value_x = end ? (xa == 0.0 ? 1.0 : -1.0) : 0.0;
    e.value_y = 0.0;
  }
  return model;
}

TestControl channel_control(const LoopModel& m, int kdim) {
  TestControl control = generous_control(static_cast<int>(m.elements.size()), 10, 20, 20);
  control.alpha = 1.0;
  control.beta = 0.1;
  control.kdim = kdim;
  return control;
}

// The draws per element follow a fixed order, so reordering them changes the model a seed gives.
void mix_codes(LoopModel& m, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const double codes[4] = {1.0, 2.0, 0.0, 3.0};
  for (TestElement& e : m.elements) {
    e.type_x = codes[pick(gen)];
    e.type_y = codes[pick(gen)];
    e.value_x = value(gen);
    e.value_y = value(gen);
  }
}

void set_codes(LoopModel& m, double type_x, double type_y) {
  for (TestElement& e : m.elements) {
    e.type_x = type_x;
    e.type_y = type_y;
  }
}

// The work size covers a full matrix of 2 nelem rows and columns: 200 elements give 160100. The
// product is computed in int, so nelem must not exceed 23170.
TestControl generous_control(int nelem, int maxel, int nexp, int nexpl, int nlevmx) {
  TestControl c;
  c.maxel = maxel;
  c.nlevmx = nlevmx;
  c.nexp = nexp;
  c.nexpl = nexpl;
  c.ncellmx = 4 * nelem + 100;
  c.nleafmx = nelem + 100;
  c.nwksz = 4 * nelem * nelem + 100;
  return c;
}

// The matrix is column-major and square, its order taken from x.
std::vector<double> dense_times(std::span<const double> a, std::span<const double> x) {
  const std::size_t n = x.size();
  std::vector<double> y(n, 0.0);
  for (std::size_t col = 0; col < n; ++col)
    for (std::size_t row = 0; row < n; ++row) y[row] += a[col * n + row] * x[col];
  return y;
}

// The norm of b divides, so b must not be all zero, and it needs at least as many entries as a.
double relative_error(std::span<const double> a, std::span<const double> b) {
  double num = 0.0, den = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    num += (a[i] - b[i]) * (a[i] - b[i]);
    den += b[i] * b[i];
  }
  return std::sqrt(num / den);
}

void apply_with_search(const orm::WorkBlock& wb, std::span<const double> x, std::span<double> y, bool full_scan) {
  const orm::OperatorPlan plan =
      operator_plan_with_search(wb, full_scan ? orm::PartnerSearch::full_scan : orm::PartnerSearch::neighbours);
  orm::apply_operator(plan, x, y);
}

}  // namespace orm_test
