// The fast operator and the full solve hold their accuracy wherever the
// model sits and whatever its length unit or grading: the same model centred
// at the origin, shifted far away, scaled to tiny and huge lengths, and with
// element lengths graded 1:1000, each against the dense matrix of the same
// discretisation, from p = 10 up to the largest accepted order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dense/blas_lapack.hpp"
#include "model/roles.hpp"
#include "operator/dense_operator.hpp"
#include "operator/expansion_tables.hpp"
#include "operator/operator_models.hpp"
#include "solver/boundary_system.hpp"

namespace orm_test {
namespace {

// Points on a circle of radius r about the origin, clockwise when cw, with
// angular steps proportional to `weights`.
std::vector<TestNode> weighted_circle(double r, const std::vector<double>& weights, bool cw) {
  double total = 0.0;
  for (double w : weights) total += w;
  std::vector<TestNode> p;
  double phi = 0.0;
  for (double w : weights) {
    p.push_back({r * std::cos(cw ? -phi : phi), r * std::sin(cw ? -phi : phi)});
    phi += 6.283185307179586 * w / total;
  }
  return p;
}

// Element lengths growing smoothly from 1 to 1000 and back around a circle.
std::vector<double> graded_weights(int n) {
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) w[i] = std::pow(1000.0, 1.0 - std::fabs(2.0 * (i + 0.5) / n - 1.0));
  return w;
}

// A traction-free circle of radius 2 (240 elements, fluid inside) around a
// body of radius 0.5 (80 elements) whose wall moves with the velocity of a
// Stokeslet inside it; lengths scaled by s, then shifted by (dx, dy).
struct Placement {
  std::string name;
  double s = 1.0, dx = 0.0, dy = 0.0;
  bool graded = false;
};

LoopModel annulus(const Placement& pl) {
  LoopModel m;
  m.add_loop(weighted_circle(2.0, std::vector<double>(240, 1.0), false));
  m.add_loop(weighted_circle(0.5, pl.graded ? graded_weights(80) : std::vector<double>(80, 1.0), true));
  for (std::size_t i = 0; i < m.elements.size(); ++i) {
    TestElement& e = m.elements[i];
    const bool body = i >= 240;
    e.type_x = e.type_y = body ? 1.0 : 2.0;
    if (body) {   // Stokeslet of strength (1, 0.4) at (0.1, -0.05), unit viscosity
      const TestNode& a = m.nodes[e.a - 1];
      const TestNode& b = m.nodes[e.b - 1];
      const double rx = 0.5 * (a.x + b.x) - 0.1, ry = 0.5 * (a.y + b.y) + 0.05, r2 = rx * rx + ry * ry;
      const double lr = -0.5 * std::log(r2), rf = (rx * 1.0 + ry * 0.4) / r2;
      e.value_x = (lr * 1.0 + rf * rx) / 12.566370614359172;
      e.value_y = (lr * 0.4 + rf * ry) / 12.566370614359172;
    }
  }
  for (TestNode& n : m.nodes) n = {n.x * pl.s + pl.dx, n.y * pl.s + pl.dy};
  return m;
}

// The traction equation's weight carries a length (it weighs tractions
// against velocities): scaled with the model, the system keeps its balance.
ModelBlock block_for(const Placement& pl, int p) {
  const LoopModel m = annulus(pl);
  TestControl c = generous_control(static_cast<int>(m.elements.size()), 8, p, p);
  c.alpha = 1.0;
  c.beta = 0.5 * pl.s;
  c.kdim = 50;
  c.tol = 1e-13;
  return make_model_block(m.nodes, m.elements, c);
}

const Placement kCentred{"centred"};
const Placement kPlacements[] = {
    kCentred,
    {"shifted_1e3_1e3", 1.0, 1e3, 1e3},
    {"shifted_1e6_minus_1e6", 1.0, 1e6, -1e6},
    {"scaled_1e-6", 1e-6},
    {"scaled_1e6", 1e6},
    {"graded_1_to_1000", 1.0, 0.0, 0.0, true},
};

// Tolerance against the centred model: twice its error, ten times for the
// graded mesh (against its uniform counterpart, which is the centred model),
// or the rounding level of the comparison (the solve stops at a relative
// residual of 1e-13).
double allowance(const Placement& pl) { return pl.graded ? 10.0 : 2.0; }
constexpr double kRoundingLevel = 1e-12;

const int kOrders[] = {10, 20, 30, 40, 60, 80, orm::max_expansion_terms};

// Relative operator error against the dense matrix for a fixed random vector.
double operator_error(const Placement& pl, int p) {
  ModelBlock mb = block_for(pl, p);
  const int n = 2 * mb.wb.nelem();
  const std::vector<double> x = random_vector(n, 17);
  std::vector<double> y(n);
  apply_once(mb.wb, x, y);
  return relative_error(y, dense_times(dense_operator_of(mb.wb), x));
}

TEST(ModelPlacement, OperatorErrorIndependentOfPositionUnitAndGrading) {
  std::vector<double> base;
  for (int p : kOrders) base.push_back(operator_error(kCentred, p));
  for (const Placement& pl : kPlacements) {
    SCOPED_TRACE(pl.name);
    std::vector<double> err;
    for (int p : kOrders) err.push_back(operator_error(pl, p));
    std::printf("[ figures  ] %-22s", pl.name.c_str());
    for (std::size_t i = 0; i < err.size(); ++i) std::printf(" p%d %.1e", kOrders[i], err[i]);
    std::printf("\n");
    for (std::size_t i = 0; i < err.size(); ++i) {
      ASSERT_TRUE(std::isfinite(err[i])) << "p = " << kOrders[i];
      if (kOrders[i] == 20 || kOrders[i] == 30) {
        EXPECT_LE(err[i], std::max(allowance(pl) * base[i], kRoundingLevel)) << "p = " << kOrders[i];
      }
      // Geometric fall down to the rounding level, never back up.
      if (i > 0) {
        EXPECT_LE(err[i], std::max(0.05 * err[i - 1], 1e-13)) << "p = " << kOrders[i];
      }
    }
    EXPECT_LT(err.back(), 1e-13);
  }
}

// The dense matrix under the exchanged roles.
std::vector<double> dense_with_exchanged_roles(const orm::WorkBlock& wb) {
  const orm::ModelView model = orm::model_view(wb);
  return orm::dense_operator(model, orm::tree_view(wb), orm::equation_constants(wb),
                             orm::exchanged_roles(orm::unknown_roles(model)));
}

// Relative difference between the GMRES solution with the fast operator
// and the dense LU solution of the dense system (both right-hand sides from
// their own operator).
double solve_error(const Placement& pl, int p) {
  ModelBlock mb = block_for(pl, p);
  const orm::WorkBlock& wb = mb.wb;
  const int n = 2 * wb.nelem();

  // Dense: b = -A' v with v the prescribed values in tree order, then LU.
  std::vector<double> v(n);
  for (int j = 0; j < wb.nelem(); ++j) {
    const int e = wb.elem_order()[j];
    v[2 * j] = wb.elem_bc()[4 * (e - 1) + 2];
    v[2 * j + 1] = wb.elem_bc()[4 * (e - 1) + 3];
  }
  std::vector<double> x_dense = dense_times(dense_with_exchanged_roles(wb), v);
  for (double& b : x_dense) b = -b;
  std::vector<double> a = dense_operator_of(wb);
  std::vector<int> pivots(n);
  EXPECT_EQ(orm::lapack::getrf(a, n, n, pivots), 0);
  EXPECT_EQ(orm::lapack::getrs(a, n, n, pivots, x_dense), 0);

  // The two-level preconditioner, whose coarse operator has expansions of its own.
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::two_level;
  orm::BoundarySystem sys = orm::build_boundary_system(wb, options);
  const orm::GmresResult r = orm::solve(sys, orm::run_solve_options(sys, {nullptr, nullptr}));
  EXPECT_EQ(r.ierr, 0) << pl.name << " p = " << p;
  return relative_error(wb.t_bnd(), x_dense);
}

TEST(ModelPlacement, FullSolveErrorIndependentOfPositionUnitAndGrading) {
  const double base20 = solve_error(kCentred, 20), base30 = solve_error(kCentred, 30);
  for (const Placement& pl : kPlacements) {
    const double e20 = solve_error(pl, 20), e30 = solve_error(pl, 30);
    std::printf("[ figures  ] %-22s solve p20 %.1e p30 %.1e\n", pl.name.c_str(), e20, e30);
    EXPECT_LE(e20, std::max(allowance(pl) * base20, kRoundingLevel)) << pl.name;
    EXPECT_LE(e30, std::max(allowance(pl) * base30, kRoundingLevel)) << pl.name;
  }
}

// Twenty elements a thousand times longer than the 280 beside them, all on
// one circle: the long elements reach far out of the small cells that hold
// their midpoints.
LoopModel abrupt_circle() {
  std::vector<double> w(300, 1.0);
  std::fill(w.begin() + 280, w.end(), 1000.0);
  LoopModel m;
  m.add_loop(weighted_circle(1.0, w, true));
  mix_codes(m, 23);
  return m;
}

TEST(ModelPlacement, LongElementsBesideShortOnesConvergeGeometrically) {
  const LoopModel m = abrupt_circle();
  double prev = 1.0;
  for (int p : {10, 20, 30, 40}) {
    TestControl c = generous_control(300, 8, p, p);
    c.beta = 0.3;
    ModelBlock mb = make_model_block(m.nodes, m.elements, c);
    ASSERT_GE(mb.wb.nlevel(), 8);
    const std::vector<double> x = random_vector(600, 29);
    std::vector<double> y(600);
    apply_once(mb.wb, x, y);
    const double err = relative_error(y, dense_times(dense_operator_of(mb.wb), x));
    std::printf("[ figures  ] abrupt 1:1000 mesh p%d %.1e\n", p, err);
    EXPECT_LT(err, 0.05 * prev) << "p = " << p;
    prev = err;
  }
  EXPECT_LT(prev, 1e-10);
}

}  // namespace
}  // namespace orm_test
