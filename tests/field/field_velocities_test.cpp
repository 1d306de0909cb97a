// Field-point velocities, pressures and vorticities from the boundary
// representation formula, checked against Stokes flows whose velocity,
// pressure and vorticity are known in closed form and against a direct
// numerical quadrature of the free-space kernels.
#include "field/element_results.hpp"
#include "field/field_velocities.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;

struct Vec2 {
  double x, y;
};

// Boundary data in the layout of the work block: nodes, element node pairs,
// unit normals (the element direction turned clockwise), and per element the
// velocity and traction pairs.
struct Boundary {
  std::vector<double> node_xy;
  std::vector<int> elem_nodes;
  std::vector<double> elem_normal;
  std::vector<double> u_bnd, t_bnd;
  int nelem() const { return static_cast<int>(elem_nodes.size() / 2); }
  orm::ModelView model() { return {nelem(), node_xy, elem_nodes, {}, elem_normal, {}}; }

  // Appends the closed polygon p[0] -> p[1] -> ... -> p[0]; element i of the
  // polygon runs from its node i to node i + 1. `data` gives the velocity and
  // traction of an element from its midpoint and normal.
  void add_closed_polygon(const std::vector<Vec2>& p,
                          const std::function<std::pair<Vec2, Vec2>(Vec2 mid, Vec2 normal)>& data) {
    const int first = static_cast<int>(node_xy.size() / 2) + 1;
    const int m = static_cast<int>(p.size());
    for (int i = 0; i < m; ++i) {
      node_xy.push_back(p[i].x);
      node_xy.push_back(p[i].y);
    }
    for (int i = 0; i < m; ++i) {
      const Vec2 a = p[i], b = p[(i + 1) % m];
      elem_nodes.push_back(first + i);
      elem_nodes.push_back(first + (i + 1) % m);
      const double len = std::sqrt((b.y - a.y) * (b.y - a.y) + (a.x - b.x) * (a.x - b.x));
      const Vec2 n{(b.y - a.y) / len, (a.x - b.x) / len};
      const auto [u, t] = data({(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}, n);
      elem_normal.push_back(n.x);
      elem_normal.push_back(n.y);
      u_bnd.push_back(u.x);
      u_bnd.push_back(u.y);
      t_bnd.push_back(t.x);
      t_bnd.push_back(t.y);
    }
  }

  orm::BoundarySolution solution() const { return {u_bnd, t_bnd}; }

  std::vector<Vec2> velocities_at(const std::vector<Vec2>& points, double visc) {
    std::vector<double> field_xy;
    for (const Vec2& q : points) {
      field_xy.push_back(q.x);
      field_xy.push_back(q.y);
    }
    orm::FieldPoints field = orm::field_points_at(field_xy);
    // Stale values must not survive: the routine starts from zero.
    std::fill(field.uv.begin(), field.uv.end(), 1e300);
    std::fill(field.p.begin(), field.p.end(), 1e300);
    std::fill(field.w.begin(), field.w.end(), 1e300);
    orm::field_velocities(model(), visc, solution(), field);
    pressure = field.p;
    vorticity = field.w;
    // Asked without pressures and vorticities, the velocities are the same numbers.
    orm::FieldPoints alone = orm::field_points_at(field_xy);
    alone.p.clear();
    alone.w.clear();
    orm::field_velocities(model(), visc, solution(), alone);
    EXPECT_EQ(alone.uv, field.uv);
    std::vector<Vec2> v;
    for (int j = 1; j <= field.count(); ++j) v.push_back({field.velocity(j).real(), field.velocity(j).imag()});
    return v;
  }
  std::vector<double> pressure, vorticity;   // at the points of the last velocities_at
};

// Polygon of m nodes on a circle; counter-clockwise traversal puts the element
// normals outside the disc, clockwise traversal inside.
std::vector<Vec2> circle_nodes(Vec2 c, double radius, int m, bool counter_clockwise) {
  std::vector<Vec2> p;
  for (int i = 0; i < m; ++i) {
    const double a = 2.0 * pi * i / m * (counter_clockwise ? 1.0 : -1.0);
    p.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  return p;
}

// Rectangle [x0, x1] x [y0, y1] with k nodes per side, counter-clockwise.
std::vector<Vec2> rectangle_nodes(double x0, double y0, double x1, double y1, int k) {
  std::vector<Vec2> p;
  for (int i = 0; i < k; ++i) p.push_back({x0 + (x1 - x0) * i / k, y0});
  for (int i = 0; i < k; ++i) p.push_back({x1, y0 + (y1 - y0) * i / k});
  for (int i = 0; i < k; ++i) p.push_back({x1 - (x1 - x0) * i / k, y1});
  for (int i = 0; i < k; ++i) p.push_back({x0, y1 - (y1 - y0) * i / k});
  return p;
}

// A uniform velocity U is a Stokes flow with zero stress. With t = 0 only the
// double layer remains, and for a closed boundary whose normals point out of
// the enclosed fluid it reproduces U inside and vanishes outside; constant
// densities on straight elements make this exact up to rounding.
TEST(FieldVelocities, RigidTranslationIsReproducedInsideAndVanishesOutside) {
  const Vec2 U{0.3, -0.7};
  const auto translation = [&](Vec2, Vec2) { return std::make_pair(U, Vec2{0.0, 0.0}); };
  struct Shape {
    const char* name;
    std::vector<Vec2> nodes;
    std::vector<Vec2> inside, outside;
  };
  const Shape shapes[] = {
      {"circle", circle_nodes({0.2, -0.1}, 1.0, 48, true), {{0.2, -0.1}, {0.6, 0.1}, {-0.3, -0.4}},
       {{1.6, -0.1}, {0.2, 2.0}, {-3.0, -3.0}}},
      {"rectangle", rectangle_nodes(-1.0, 0.0, 2.0, 1.0, 5), {{0.5, 0.5}, {-0.7, 0.2}, {1.7, 0.8}},
       {{0.5, -0.4}, {2.5, 0.5}, {-1.2, 1.3}}},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    Boundary b;
    b.add_closed_polygon(s.nodes, translation);
    for (const double visc : {1.0, 0.01}) {
      const std::vector<Vec2> vin = b.velocities_at(s.inside, visc);
      for (const Vec2& v : vin) {
        EXPECT_NEAR(v.x, U.x, 1e-12);
        EXPECT_NEAR(v.y, U.y, 1e-12);
      }
      for (const double p : b.pressure) EXPECT_NEAR(p, 0.0, 1e-12 * visc);   // a translation carries no pressure
      const std::vector<Vec2> vout = b.velocities_at(s.outside, visc);
      for (const Vec2& v : vout) {
        EXPECT_NEAR(v.x, 0.0, 1e-12);
        EXPECT_NEAR(v.y, 0.0, 1e-12);
      }
      for (const double p : b.pressure) EXPECT_NEAR(p, 0.0, 1e-12 * visc);
    }
  }
}

// Circular Couette flow between an inner circle R1 rotating at omega and a
// fixed outer circle R2: u = (A + B/r^2) (-y, x) with A = -omega R1^2/(R2^2 - R1^2),
// B = omega R1^2 R2^2/(R2^2 - R1^2), constant pressure, the constant
// vorticity 2A, and stress
// sigma_xx = -sigma_yy = 4 mu B x y / r^4, sigma_xy = 2 mu B (y^2 - x^2) / r^4.
struct Couette {
  double r1 = 0.5, r2 = 1.0, omega = 1.0, mu = 0.7;
  double a() const { return -omega * r1 * r1 / (r2 * r2 - r1 * r1); }
  double b() const { return omega * r1 * r1 * r2 * r2 / (r2 * r2 - r1 * r1); }
  Vec2 velocity(Vec2 p) const {
    const double g = a() + b() / (p.x * p.x + p.y * p.y);
    return {-g * p.y, g * p.x};
  }
  Vec2 traction(Vec2 p, Vec2 n) const {
    const double r2p = p.x * p.x + p.y * p.y, r4 = r2p * r2p;
    const double sxx = 4.0 * mu * b() * p.x * p.y / r4, sxy = 2.0 * mu * b() * (p.y * p.y - p.x * p.x) / r4;
    return {sxx * n.x + sxy * n.y, sxy * n.x - sxx * n.y};
  }
  // Both circles as polygons of m elements, normals out of the fluid, with the
  // exact velocity and traction at every element midpoint.
  Boundary boundary(int m) const {
    const auto exact = [this](Vec2 mid, Vec2 n) { return std::make_pair(velocity(mid), traction(mid, n)); };
    Boundary bd;
    bd.add_closed_polygon(circle_nodes({0.0, 0.0}, r2, m, true), exact);
    bd.add_closed_polygon(circle_nodes({0.0, 0.0}, r1, m, false), exact);
    return bd;
  }
};

TEST(FieldVelocities, CouetteFlowConvergesToTheExactVelocityAndVorticity) {
  const Couette flow;
  std::vector<Vec2> points;
  for (const double r : {0.6, 0.7, 0.75, 0.85})
    for (const double angle : {0.1, 1.9, 4.0}) points.push_back({r * std::cos(angle), r * std::sin(angle)});
  // The tractions hold no pressure, so the flow's pressure is 0 everywhere.
  double previous = std::numeric_limits<double>::infinity(), previous_p = previous, previous_w = previous;
  for (const int m : {32, 64, 128}) {
    SCOPED_TRACE(m);
    Boundary b = flow.boundary(m);
    const std::vector<Vec2> v = b.velocities_at(points, flow.mu);
    double err = 0.0, err_p = 0.0, err_w = 0.0;
    for (std::size_t j = 0; j < points.size(); ++j) {
      const Vec2 exact = flow.velocity(points[j]);
      err = std::max(err, std::hypot(v[j].x - exact.x, v[j].y - exact.y));
      err_p = std::max(err_p, std::fabs(b.pressure[j]));
      err_w = std::max(err_w, std::fabs(b.vorticity[j] - 2.0 * flow.a()));
    }
    std::printf("[ figures  ] Couette, %d elements per circle: vorticity error %.2e (of %.4f)\n", m, err_w,
                2.0 * flow.a());
    EXPECT_LT(err, previous / 3.0);   // second order in the element size
    EXPECT_LT(err_p, previous_p / 3.0);
    EXPECT_LT(err_w, previous_w / 3.0);
    previous = err;
    previous_p = err_p;
    previous_w = err_w;
  }
  EXPECT_LT(previous, 2e-4);   // the speed is of order 0.2 between the circles
  EXPECT_LT(previous_p, 2e-3);   // the stresses are of order 1
  EXPECT_LT(previous_w, 2e-3);   // as the pressure: mu w and p are conjugate harmonic functions
}

TEST(FieldVelocities, WallVorticityOfARotatingCircleAndAnOutletProfile) {
  // On both circles of Couette flow the wall's vorticity is the flow's 2A:
  // on the turning inner circle the tangential traction alone is 2 Omega
  // off. Across a channel's outlet with the Poiseuille profile u = y (1 - y)
  // (the wall x = 1, normal (1, 0), traction (-p + 0, mu u')) it is -u'.
  const Couette flow;
  Boundary b = flow.boundary(128);
  const std::vector<double> w = orm::wall_vorticities(b.model(), flow.mu, b.solution());
  double err = 0.0;
  for (const double x : w) err = std::max(err, std::fabs(x - 2.0 * flow.a()));
  EXPECT_LT(err, 2e-3 * std::fabs(2.0 * flow.a()));

  Boundary outlet;
  const double mu = 0.7;
  std::vector<Vec2> side;
  for (int i = 0; i <= 40; ++i) side.push_back({1.0, i / 40.0});
  // An open chain up the outlet (the fluid on the left, normal (1, 0)).
  for (std::size_t i = 0; i + 1 < side.size(); ++i) {
    const int first = static_cast<int>(outlet.node_xy.size() / 2) + 1;
    for (const Vec2& p : {side[i], side[i + 1]}) {
      outlet.node_xy.push_back(p.x);
      outlet.node_xy.push_back(p.y);
    }
    outlet.elem_nodes.push_back(first);
    outlet.elem_nodes.push_back(first + 1);
    outlet.elem_normal.push_back(1.0);
    outlet.elem_normal.push_back(0.0);
    const double y = 0.5 * (side[i].y + side[i + 1].y);
    outlet.u_bnd.push_back(y * (1.0 - y));
    outlet.u_bnd.push_back(0.0);
    outlet.t_bnd.push_back(0.0);
    outlet.t_bnd.push_back(mu * (1.0 - 2.0 * y));
  }
  // The elements joined node to node; every element between its
  // neighbours reports -u' = 2y - 1 (the traction alone gives u').
  for (int e = 2; e <= outlet.nelem(); ++e) outlet.elem_nodes[2 * e - 2] = outlet.elem_nodes[2 * e - 3];
  const std::vector<double> joined = orm::wall_vorticities(outlet.model(), mu, outlet.solution());
  for (int e = 2; e < outlet.nelem(); ++e) {
    const double y = (e - 0.5) / 40.0;
    EXPECT_NEAR(joined[e - 1], 2.0 * y - 1.0, 1e-12) << e;
  }
}

// Gauss-Legendre quadrature (3 points on each of many panels) of a function of
// the point on the segment p1 -> p2.
Vec2 integrate_over_segment(Vec2 p1, Vec2 p2, const std::function<Vec2(Vec2)>& f) {
  const int panels = 400;
  const double g = std::sqrt(0.6), w[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0}, s[3] = {-g, 0.0, g};
  const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
  Vec2 sum{0.0, 0.0};
  for (int k = 0; k < panels; ++k)
    for (int i = 0; i < 3; ++i) {
      const double u = (k + 0.5 + 0.5 * s[i]) / panels;
      const Vec2 v = f({p1.x + u * (p2.x - p1.x), p1.y + u * (p2.y - p1.y)});
      sum.x += w[i] * v.x;
      sum.y += w[i] * v.y;
    }
  const double scale = 0.5 * len / panels;
  return {sum.x * scale, sum.y * scale};
}

// One element with velocity u and traction t seen from a point off it:
// v = (1/(4 pi mu)) int [ -ln r I + r r / r^2 ] t ds + (1/pi) int r r (r.n) / r^4 u ds,
// r = y - x. The Stokeslet carries no constant -1/2 I term here: with that
// term the result would change by L t / (8 pi mu).
TEST(FieldVelocities, SingleElementMatchesQuadratureOfTheFreeSpaceKernels) {
  struct Case {
    const char* name;
    Vec2 p1, p2, x, u, t;
    double mu;
  };
  const Case cases[] = {
      {"distant point, traction only", {0.3, -0.2}, {1.1, 0.4}, {-2.5, 3.1}, {0.0, 0.0}, {1.5, -0.4}, 1.0},
      {"distant point, velocity only", {0.3, -0.2}, {1.1, 0.4}, {-2.5, 3.1}, {0.8, 0.6}, {0.0, 0.0}, 1.0},
      {"near point, both, viscous", {0.3, -0.2}, {1.1, 0.4}, {0.6, 0.5}, {-0.2, 1.0}, {0.7, 0.9}, 2.5},
      {"point on the normal side", {2.0, 1.0}, {2.0, -1.0}, {1.4, 0.3}, {1.0, -1.0}, {-0.5, 2.0}, 0.1},
      {"point behind the element", {2.0, 1.0}, {2.0, -1.0}, {2.6, 0.3}, {1.0, -1.0}, {-0.5, 2.0}, 0.1},
      {"long element, point beyond its end", {-3.0, 0.0}, {3.0, 0.0}, {4.0, 0.5}, {0.3, 0.2}, {1.0, 1.0}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boundary b;
    b.node_xy = {c.p1.x, c.p1.y, c.p2.x, c.p2.y};
    b.elem_nodes = {1, 2};
    const double len = std::hypot(c.p2.x - c.p1.x, c.p2.y - c.p1.y);
    const Vec2 n{(c.p2.y - c.p1.y) / len, (c.p1.x - c.p2.x) / len};
    b.elem_normal = {n.x, n.y};
    b.u_bnd = {c.u.x, c.u.y};
    b.t_bnd = {c.t.x, c.t.y};
    const Vec2 v = b.velocities_at({c.x}, c.mu)[0];

    const Vec2 q = integrate_over_segment(c.p1, c.p2, [&](Vec2 y) {
      const double rx = y.x - c.x.x, ry = y.y - c.x.y, rr = rx * rx + ry * ry;
      const double lnr = 0.5 * std::log(rr);
      const double rt = rx * c.t.x + ry * c.t.y, ru = rx * c.u.x + ry * c.u.y, rn = rx * n.x + ry * n.y;
      const double single = 1.0 / (4.0 * pi * c.mu), dbl = rn / (pi * rr * rr);
      return Vec2{single * (-lnr * c.t.x + rx * rt / rr) + dbl * rx * ru,
                  single * (-lnr * c.t.y + ry * rt / rr) + dbl * ry * ru};
    });
    EXPECT_NEAR(v.x, q.x, 1e-11 * (1.0 + std::fabs(q.x)));
    EXPECT_NEAR(v.y, q.y, 1e-11 * (1.0 + std::fabs(q.y)));

    // p = -(1/(2 pi)) int (r.t) / r^2 ds + (mu/pi) int [ (u.n) / r^2 - 2 (r.u)(r.n) / r^4 ] ds
    const Vec2 qp = integrate_over_segment(c.p1, c.p2, [&](Vec2 y) {
      const double rx = y.x - c.x.x, ry = y.y - c.x.y, rr = rx * rx + ry * ry;
      const double rt = rx * c.t.x + ry * c.t.y, ru = rx * c.u.x + ry * c.u.y, rn = rx * n.x + ry * n.y;
      const double un = c.u.x * n.x + c.u.y * n.y;
      return Vec2{-rt / (2.0 * pi * rr) + c.mu / pi * (un / rr - 2.0 * ru * rn / (rr * rr)), 0.0};
    });
    EXPECT_NEAR(b.pressure[0], qp.x, 1e-11 * (1.0 + std::fabs(qp.x)));

    // w = (1/(2 pi mu)) int (r x t) / r^2 ds + (1/pi) int [ (r x u)(r.n) + (r x n)(r.u) ] / r^4 ds
    const Vec2 qw = integrate_over_segment(c.p1, c.p2, [&](Vec2 y) {
      const double rx = y.x - c.x.x, ry = y.y - c.x.y, rr = rx * rx + ry * ry;
      const double ru = rx * c.u.x + ry * c.u.y, rn = rx * n.x + ry * n.y;
      const double r_t = rx * c.t.y - ry * c.t.x, r_u = rx * c.u.y - ry * c.u.x, r_n = rx * n.y - ry * n.x;
      return Vec2{r_t / (2.0 * pi * c.mu * rr) + (r_u * rn + r_n * ru) / (pi * rr * rr), 0.0};
    });
    EXPECT_NEAR(b.vorticity[0], qw.x, 1e-11 * (1.0 + std::fabs(qw.x)));
  }
}

// Plane Poiseuille flow in the channel 0 < x < 2, 0 < y < 1: u = G/(2 mu) y (1 - y),
// v = 0, p = p0 - G x, so sigma_xx = sigma_yy = -p and sigma_xy = G (1 - 2y)/2.
// The representation formula gives the pressure itself, constant included,
// since the tractions carry it.
TEST(FieldVelocities, PoiseuillePressureConvergesToTheExactPressure) {
  const double g = 1.0, p0 = 2.0, mu = 0.7;
  const auto exact = [&](Vec2 mid, Vec2 n) {
    const double p = p0 - g * mid.x, sxy = g * (1.0 - 2.0 * mid.y) / 2.0;
    return std::make_pair(Vec2{g / (2.0 * mu) * mid.y * (1.0 - mid.y), 0.0},
                          Vec2{-p * n.x + sxy * n.y, sxy * n.x - p * n.y});
  };
  const std::vector<Vec2> points{{0.5, 0.5}, {1.0, 0.25}, {1.5, 0.8}, {0.3, 0.3}, {1.7, 0.5}};
  double previous = std::numeric_limits<double>::infinity();
  for (const int k : {16, 32, 64}) {
    SCOPED_TRACE(k);
    Boundary b;
    b.add_closed_polygon(rectangle_nodes(0.0, 0.0, 2.0, 1.0, k), exact);
    b.velocities_at(points, mu);
    double err = 0.0;
    for (std::size_t j = 0; j < points.size(); ++j)
      err = std::max(err, std::fabs(b.pressure[j] - (p0 - g * points[j].x)));
    EXPECT_LT(err, previous / 3.0);
    previous = err;
  }
  EXPECT_LT(previous, 1e-3);   // the pressure is of order 1
}

TEST(FieldVelocities, PointsOnTheBoundaryReportTheBoundaryVelocity) {
  // A square of four elements with different velocities: a point on a
  // corner node (the mean of the two elements meeting there), a point inside
  // an element, and a point inside the flow for comparison.
  Boundary b;
  int k = 0;
  b.add_closed_polygon({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}, [&k](Vec2, Vec2) {
    ++k;
    return std::pair<Vec2, Vec2>{{0.1 * k, -0.2 * k}, {0.3, 0.05 * k}};
  });
  const std::vector<Vec2> v = b.velocities_at({{1.0, 0.0}, {0.25, 0.0}, {0.5, 0.5}}, 0.8);
  for (const Vec2& q : v) ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
  EXPECT_NEAR(v[0].x, 0.15, 1e-15) << "node shared by elements 1 and 2";
  EXPECT_NEAR(v[0].y, -0.3, 1e-15);
  EXPECT_NEAR(v[1].x, 0.1, 1e-15) << "inside element 1";
  EXPECT_NEAR(v[1].y, -0.2, 1e-15);
  // Their pressure is -t.n, their vorticity the wall's, tau.t / mu - 2
  // n.du/ds: element 1 (normal (0, -1), tau (1, 0)) has t = (0.3, 0.05) and
  // between its neighbours 4 and 2 du/ds = (u2 - u4) / 2 = (-0.1, 0.2);
  // element 2 (normal (1, 0), tau (0, 1)) t = (0.3, 0.1) and du/ds =
  // (u3 - u1) / 2 = (0.1, -0.2).
  EXPECT_NEAR(b.pressure[0], (0.05 - 0.3) / 2.0, 1e-15);
  EXPECT_NEAR(b.pressure[1], 0.05, 1e-15);
  EXPECT_TRUE(std::isfinite(b.pressure[2]));
  const double w1 = 0.3 / 0.8 + 0.4, w2 = 0.1 / 0.8 - 0.2;
  EXPECT_NEAR(b.vorticity[0], (w1 + w2) / 2.0, 1e-15);
  EXPECT_NEAR(b.vorticity[1], w1, 1e-15);
}

TEST(FieldVelocities, NoFieldPointsLeavesNothingToDo) {
  Boundary b;
  b.add_closed_polygon(circle_nodes({0.0, 0.0}, 1.0, 8, true),
                       [](Vec2, Vec2) { return std::make_pair(Vec2{1.0, 2.0}, Vec2{3.0, 4.0}); });
  orm::FieldPoints none;
  orm::field_velocities(b.model(), 1.0, b.solution(), none);
  EXPECT_TRUE(none.uv.empty());
  EXPECT_TRUE(none.p.empty());
}

}  // namespace
