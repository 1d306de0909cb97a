// Leaf moments in closed form against quadrature of their integral
// definitions (positions relative to the origin of the expansions, scaled by
// the cell radius), the moment-to-moment shift, and the upward pass over a tree.
#include "operator/upward_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/roles.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

using orm::cplx;

// A few free elements (not a closed model) in the layout of the work block.
struct Elements {
  std::vector<double> node_xy, elem_normal, elem_bc, x;
  std::vector<int> elem_nodes, run;
  double visc = 0.8;

  // Element from (x1,y1) to (x2,y2) with codes and density pair.
  void add(double x1, double y1, double x2, double y2, double code_x, double code_y, double dx, double dy) {
    const int k = static_cast<int>(run.size());
    node_xy.insert(node_xy.end(), {x1, y1, x2, y2});
    elem_nodes.insert(elem_nodes.end(), {2 * k + 1, 2 * k + 2});
    const double len = std::sqrt((y2 - y1) * (y2 - y1) + (x1 - x2) * (x1 - x2));
    elem_normal.insert(elem_normal.end(), {(y2 - y1) / len, (x1 - x2) / len});
    elem_bc.insert(elem_bc.end(), {code_x, code_y, 0.0, 0.0});
    x.insert(x.end(), {dx, dy});
    run.push_back(k + 1);
  }

  // Scaled moments about zc (relative to `origin`) with radius r.
  void moments(int p, cplx origin, cplx zc, double r, std::vector<cplx>& m1, std::vector<cplx>& m2) {
    m1.assign(p + 1, cplx());
    m2.assign(p + 1, cplx());
    const orm::ModelView model{static_cast<int>(run.size()), node_xy, elem_nodes, {}, elem_normal, elem_bc};
    orm::add_leaf_moments(model, visc, run, {orm::unknown_roles(model), x}, {origin, zc, r}, {m1, m2});
  }
};

// w^k / k!, zero for k < 0.
cplx power_term(cplx w, int k) {
  if (k < 0) return 0.0;
  cplx r = 1.0;
  for (int i = 1; i <= k; ++i) r *= w / static_cast<double>(i);
  return r;
}

// The moments from their integral definitions by 20-point Gauss-Legendre
// quadrature (exact for the polynomial integrands up to order 37), about the
// centre zc given relative to `origin` (both series centred on the cell),
// then scaled: M_k k! / r^k.
void quadrature_moments(const Elements& el, int p, cplx origin, cplx zc, double r, std::vector<cplx>& m1,
                        std::vector<cplx>& m2) {
  static const double gx[10] = {0.0765265211334973, 0.2277858511416451, 0.3737060887154195, 0.5108670019508271,
                                0.6360536807265150, 0.7463319064601508, 0.8391169718222188, 0.9122344282513259,
                                0.9639719272779138, 0.9931285991850949};
  static const double gw[10] = {0.1527533871307258, 0.1491729864726037, 0.1420961093183820, 0.1316886384491766,
                                0.1181945319615184, 0.1019301198172404, 0.0832767415767048, 0.0626720483341091,
                                0.0406014298003869, 0.0176140071391521};
  m1.assign(p + 1, cplx());
  m2.assign(p + 1, cplx());
  for (std::size_t e = 0; e < el.run.size(); ++e) {
    const cplx z1 = cplx(el.node_xy[4 * e], el.node_xy[4 * e + 1]) - origin;
    const cplx z2 = cplx(el.node_xy[4 * e + 2], el.node_xy[4 * e + 3]) - origin;
    const cplx n(el.elem_normal[2 * e], el.elem_normal[2 * e + 1]);
    const bool tx = el.elem_bc[4 * e] == 1.0, ty = el.elem_bc[4 * e + 1] == 1.0;
    const cplx t(tx ? el.x[2 * e] : 0.0, ty ? el.x[2 * e + 1] : 0.0);
    const cplx u(tx ? 0.0 : el.x[2 * e], ty ? 0.0 : el.x[2 * e + 1]);
    const cplx tp = t / (2.0 * el.visc);
    const double nu = n.real() * u.real() + n.imag() * u.imag();
    const double len = std::abs(z2 - z1);
    for (int q = 0; q < 20; ++q) {
      const double xi = q < 10 ? -gx[9 - q] : gx[q - 10], w = (q < 10 ? gw[9 - q] : gw[q - 10]) * 0.5 * len;
      const cplx z = z1 + 0.5 * (xi + 1.0) * (z2 - z1), d = z - zc, db = std::conj(d);
      for (int k = 0; k <= p; ++k) {
        m1[k] += w * (u * n * power_term(d, k - 1) - tp * power_term(d, k));
        m2[k] += w * (2.0 * nu * power_term(db, k - 1) - std::conj(u * n) * d * power_term(db, k - 2) +
                      std::conj(tp) * d * power_term(db, k - 1) - tp * power_term(db, k));
      }
    }
  }
  double scale = 1.0;   // k! / r^k
  for (int k = 0; k <= p; ++k) {
    if (k > 0) scale *= k / r;
    m1[k] *= scale;
    m2[k] *= scale;
  }
}

Elements sample_elements() {
  Elements el;
  el.add(0.1, 0.2, 0.35, 0.05, 1.0, 1.0, 0.7, -0.4);    // tractions only
  el.add(-0.2, 0.3, -0.1, -0.1, 2.0, 0.0, -0.3, 0.9);   // velocities only
  el.add(0.4, 0.4, 0.15, 0.45, 1.0, 2.0, 0.5, 0.6);     // traction x, velocity y
  el.add(0.0, 0.0, 0.3, -0.25, 3.0, 1.0, -1.1, 0.2);    // first node at the centre below
  return el;
}

// Radius of the disc about zc (relative to origin) holding every node.
double node_disc(const Elements& el, cplx origin, cplx zc) {
  double r = 0.0;
  for (std::size_t i = 0; i < el.node_xy.size(); i += 2)
    r = std::max(r, std::abs(cplx(el.node_xy[i], el.node_xy[i + 1]) - origin - zc));
  return r;
}

TEST(LeafMoments, ClosedFormsMatchQuadratureOfTheIntegrals) {
  Elements el = sample_elements();
  // Centres and origins: the origin at 0, beside the elements, and the
  // elements far from the absolute origin with the expansion origin among them.
  struct Frame {
    cplx shift, origin, zc;
  };
  const Frame frames[] = {{0.0, 0.0, 0.0},
                          {0.0, 0.0, cplx(0.12, 0.08)},
                          {0.0, cplx(0.3, -0.2), cplx(-0.6, 0.7)},
                          {cplx(1e6, -1e6), cplx(1e6 + 0.25, -1e6 - 0.5), cplx(-0.1, 0.45)}};
  for (const Frame& f : frames) {
    Elements moved = el;
    for (std::size_t i = 0; i < moved.node_xy.size(); i += 2) {
      moved.node_xy[i] += f.shift.real();
      moved.node_xy[i + 1] += f.shift.imag();
    }
    const int p = 14;
    const double r = node_disc(moved, f.origin, f.zc);
    std::vector<cplx> m1, m2, q1, q2;
    moved.moments(p, f.origin, f.zc, r, m1, m2);
    quadrature_moments(moved, p, f.origin, f.zc, r, q1, q2);
    // Every scaled term is at most about k^2 times the densities and lengths.
    for (int k = 0; k <= p; ++k) {
      const double tol = 1e-13 * (k * k + k + 1);
      EXPECT_NEAR(std::abs(m1[k] - q1[k]), 0.0, tol) << "M1_" << k << " origin " << f.origin << " centre " << f.zc;
      EXPECT_NEAR(std::abs(m2[k] - q2[k]), 0.0, tol) << "M2_" << k << " origin " << f.origin << " centre " << f.zc;
    }
  }
}

TEST(LeafMoments, SingleElementLowOrders) {
  // M1_0 = M2_0 = -l t/(2 mu), M1_1 = l (u n - t (a + b)/(4 mu)) / r.
  Elements el;
  el.add(0.3, -0.2, 0.9, 0.6, 1.0, 2.0, 0.8, -0.5);
  const cplx zc(0.5, 0.1), a = cplx(0.3, -0.2) - zc, b = cplx(0.9, 0.6) - zc;
  const double len = 1.0, mu = el.visc, r = 0.75;
  const cplx t(0.8, 0.0), u(0.0, -0.5), n(el.elem_normal[0], el.elem_normal[1]);
  std::vector<cplx> m1, m2;
  el.moments(3, 0.0, zc, r, m1, m2);
  EXPECT_NEAR(std::abs(m1[0] - (-len * t / (2 * mu))), 0.0, 1e-15);
  EXPECT_EQ(m1[0], m2[0]);
  EXPECT_NEAR(std::abs(m1[1] - len * (u * n - t * (a + b) / (4 * mu)) / r), 0.0, 1e-15);
}

TEST(LeafMoments, ARunsMomentsAreItsElementsMomentsAddedInOrderBitForBit) {
  // Elements go through the recurrence several at a time; each must still
  // get its own terms, added into the moments in the run's order. Runs of 1
  // to 9 elements (every remainder of the grouping), p = 20.
  Elements el;
  for (int k = 0; k < 9; ++k) {
    const double c = 0.1 * k, code = k % 3 == 0 ? 1.0 : 2.0;
    el.add(-0.3 + c, 0.2 - 0.5 * c, -0.1 + 1.3 * c, 0.35 - c * c, code, 3.0 - code, 0.4 - c, 0.7 * c - 0.2);
  }
  const orm::ModelView model{static_cast<int>(el.run.size()), el.node_xy, el.elem_nodes, {}, el.elem_normal,
                             el.elem_bc};
  const std::vector<std::uint8_t> roles = orm::unknown_roles(model);
  const orm::SeriesFrame frame{cplx(0.05, -0.1), cplx(0.2, 0.1), node_disc(el, cplx(0.05, -0.1), cplx(0.2, 0.1))};
  const std::span<const int> all(el.run);
  const std::span<const double> x(el.x);
  for (std::size_t n = 1; n <= all.size(); ++n) {
    std::vector<cplx> m1(21), m2(21), sum1(21), sum2(21);
    orm::add_leaf_moments(model, el.visc, all.first(n), {roles, x.first(2 * n)}, frame, {m1, m2});
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<cplx> e1(21), e2(21);
      orm::add_leaf_moments(model, el.visc, all.subspan(i, 1), {roles, x.subspan(2 * i, 2)}, frame, {e1, e2});
      for (int k = 0; k <= 20; ++k) {
        sum1[k] += e1[k];
        sum2[k] += e2[k];
      }
    }
    for (int k = 0; k <= 20; ++k) {
      EXPECT_EQ(m1[k], sum1[k]) << "run of " << n << ", M1_" << k;
      EXPECT_EQ(m2[k], sum2[k]) << "run of " << n << ", M2_" << k;
    }
  }
}

TEST(LeafMoments, ElementLongerThanItsCellGivesBoundedMoments) {
  // An element a million times the cell size, moments at order 100 with the
  // moment radius grown to hold its nodes: every coefficient finite and at
  // most the density times the length.
  Elements el;
  el.add(-1e4, 3.0, 2e4, -5.0, 1.0, 2.0, 0.7, 0.3);
  const cplx zc(0.01, 0.02);
  const double r = std::max(0.007, node_disc(el, 0.0, zc));
  std::vector<cplx> m1, m2;
  el.moments(100, 0.0, zc, r, m1, m2);
  for (int k = 0; k <= 100; ++k) {
    ASSERT_TRUE(std::isfinite(std::abs(m1[k])) && std::isfinite(std::abs(m2[k]))) << k;
    ASSERT_LE(std::abs(m1[k]), 4e4 * (k + 1)) << k;
  }
}

TEST(LeafMoments, ShiftToTheParentEqualsMomentsAboutTheParentCentre) {
  Elements el = sample_elements();
  const cplx origin(0.05, -0.1), zc(0.1, 0.15), zp(0.35, -0.1);
  const double rc = node_disc(el, origin, zc), rp = node_disc(el, origin, zp) * 1.2;
  const int p = 16;
  std::vector<cplx> m1c, m2c, m1p, m2p;
  el.moments(p, origin, zc, rc, m1c, m2c);
  el.moments(p, origin, zp, rp, m1p, m2p);
  std::vector<cplx> s1(p + 1, cplx(1.0, -2.0)), s2(p + 1, cplx(-0.5, 0.25));
  const std::vector<cplx> before1 = s1, before2 = s2;
  orm::shift_moments_to_parent({zc - zp, rc, rp}, {m1c, m2c}, {s1, s2});
  for (int k = 0; k <= p; ++k) {
    EXPECT_NEAR(std::abs(s1[k] - before1[k] - m1p[k]), 0.0, 1e-13) << k;
    EXPECT_NEAR(std::abs(s2[k] - before2[k] - m2p[k]), 0.0, 1e-13) << k;
  }
}

struct TreeModel {
  ModelBlock mb;
  std::vector<double> x;
};

TreeModel tree_model(int p, int nlevmx = 15) {
  LoopModel m;
  m.add_loop(circle_points(150, 1.0, 0.2, 0.1, true));
  m.add_loop(circle_points(60, 0.08, 1.3, 0.0, false));
  mix_codes(m, 5);
  TestControl c = generous_control(static_cast<int>(m.elements.size()), 4, p, 3, nlevmx);
  c.visc = 1.4;
  ModelBlock mb = make_model_block(m.nodes, m.elements, c);
  std::vector<double> x = random_vector(2 * m.elements.size(), 6);
  return {std::move(mb), std::move(x)};
}

std::vector<double> node_radii(const orm::WorkBlock& wb) {
  std::vector<double> r(wb.ncellmx()), points(wb.ncellmx());
  orm::cell_radii(orm::model_view(wb), orm::tree_view(wb), r, points);
  return r;
}

void run_upward(const orm::WorkBlock& wb, const std::vector<double>& x) {
  const orm::OperatorPlan plan = operator_plan(wb);
  const orm::RoleDensities d[1] = {{plan.roles, x}};
  orm::upward_pass(plan, d);
}

TEST(UpwardPass, EveryCellHoldsTheMomentsOfAllItsElements) {
  const int p = 10;
  TreeModel tm = tree_model(p);
  const orm::WorkBlock& wb = tm.mb.wb;
  std::fill(wb.moments_z().begin(), wb.moments_z().end(), cplx(5.0, 5.0));
  run_upward(wb, tm.x);
  const int nlevel = wb.nlevel();
  ASSERT_GE(nlevel, 5);
  const auto ls = wb.level_start();
  for (int c = 1; c < ls[2]; ++c)
    for (const cplx m : orm::expansion_view(wb).moments[c].z) ASSERT_EQ(m, cplx()) << "level 0/1 cell " << c;
  const std::vector<double> radius = node_radii(wb);
  const orm::Square sq = orm::square_of(wb);
  const orm::TreeView tree = orm::tree_view(wb);
  const orm::ConstSeriesTable moments = orm::expansion_view(wb).moments;
  const std::vector<std::uint8_t> roles = orm::unknown_roles(orm::model_view(wb));
  for (int l = 2; l <= nlevel; ++l) {
    for (int c = ls[l]; c < ls[l + 1]; ++c) {
      const orm::CellPlace cp = orm::cell_place(wb.cell_pos()[c - 1], l, sq);
      // The cell's own elements, directly about its centre.
      std::vector<cplx> d1(p + 1), d2(p + 1);
      orm::add_leaf_moments(orm::model_view(wb), wb.visc(), tree.run(c),
                            {roles, tree.pairs_of(std::span<const double>(tm.x), c)},
                            {orm::expansion_origin(sq), cp.centred, orm::moment_radius(cp.radius, radius[c - 1])},
                            {d1, d2});
      const std::span<const cplx> m1 = moments[c].z, m2 = moments[c].zbar;
      double size = 0.0;   // the scaled moments are of this order; the shifts round relative to it
      for (int k = 0; k <= p; ++k) size = std::max(size, std::abs(d1[k]) + std::abs(d2[k]));
      for (int k = 0; k <= p; ++k) {
        ASSERT_NEAR(std::abs(m1[k] - d1[k]), 0.0, 1e-13 * size) << "cell " << c << " k " << k;
        ASSERT_NEAR(std::abs(m2[k] - d2[k]), 0.0, 1e-13 * size) << "cell " << c << " k " << k;
      }
      ASSERT_EQ(m1[0], m2[0]) << "the order-0 moments agree in every cell";
    }
  }
}

TEST(UpwardPass, OrderZeroIsMinusTheTotalTractionOverTwoMu) {
  TreeModel tm = tree_model(0);
  const orm::WorkBlock& wb = tm.mb.wb;
  run_upward(wb, tm.x);
  const auto ls = wb.level_start();
  for (int c = ls[2]; c < ls[wb.nlevel() + 1]; ++c) {
    cplx sum;
    const int first = wb.cell_first()[c - 1];
    for (int r = first; r < first + wb.cell_count()[c - 1]; ++r) {
      const int e = wb.elem_order()[r - 1];
      const int na = wb.elem_nodes()[2 * e - 2], nb = wb.elem_nodes()[2 * e - 1];
      const double len = std::hypot(wb.node_xy()[2 * nb - 2] - wb.node_xy()[2 * na - 2],
                                    wb.node_xy()[2 * nb - 1] - wb.node_xy()[2 * na - 1]);
      const bool tx = wb.elem_bc()[4 * e - 4] == 1.0, ty = wb.elem_bc()[4 * e - 3] == 1.0;
      sum -= len * cplx(tx ? tm.x[2 * r - 2] : 0.0, ty ? tm.x[2 * r - 1] : 0.0) / (2.0 * wb.visc());
    }
    EXPECT_NEAR(std::abs(wb.moments_z()[c - 1] - sum), 0.0, 1e-13) << "cell " << c;
    EXPECT_EQ(wb.moments_z()[c - 1], wb.moments_zbar()[c - 1]);
  }
}

TEST(UpwardPass, TreeAboveLevelTwoLeavesZeros) {
  TreeModel tm = tree_model(4, 1);
  const orm::WorkBlock& wb = tm.mb.wb;
  ASSERT_EQ(wb.nlevel(), 1);
  std::fill(wb.moments_z().begin(), wb.moments_z().end(), cplx(1.0, 1.0));
  std::fill(wb.moments_zbar().begin(), wb.moments_zbar().end(), cplx(1.0, 1.0));
  run_upward(wb, tm.x);
  const int ncell = wb.level_start()[2] - 1;
  for (int i = 0; i < 5 * ncell; ++i) {
    ASSERT_EQ(wb.moments_z()[i], cplx());
    ASSERT_EQ(wb.moments_zbar()[i], cplx());
  }
}

}  // namespace
}  // namespace orm_test
