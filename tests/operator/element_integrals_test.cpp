// Closed-form element integrals: own-element values, quadrature of the
// kernel definitions, collinear elements, the column rule of the dual
// equation, and the rigid-body identities of a closed polygon.
#include "operator/element_integrals.hpp"


#include <ostream>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/roles.hpp"
#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

constexpr double kPi = 3.141592653589793;

struct Segment {
  double x1, y1, x2, y2;
  double len() const { return std::sqrt((y2 - y1) * (y2 - y1) + (x1 - x2) * (x1 - x2)); }
  double nx() const { return (y2 - y1) / len(); }
  double ny() const { return (x1 - x2) / len(); }
  double xm() const { return (x2 + x1) * 0.5; }
  double ym() const { return (y2 + y1) * 0.5; }
};

orm::ElementIntegrals integrals(const Segment& s, double xc, double yc, double mx, double my, double visc) {
  return orm::element_integrals({s.x1, s.y1, s.x2, s.y2, s.len(), s.nx(), s.ny()}, xc, yc, mx, my,
                                orm::kernel_scale(visc));
}

void expect_mat_near(const orm::Mat2& got, const orm::Mat2& want, double tol, const char* what) {
  EXPECT_NEAR(got.xx, want.xx, tol) << what;
  EXPECT_NEAR(got.xy, want.xy, tol) << what;
  EXPECT_NEAR(got.yx, want.yx, tol) << what;
  EXPECT_NEAR(got.yy, want.yy, tol) << what;
}

// Element of length `len` at angle phi, collocated at its own midpoint.
struct OwnCase {
  double len, phi, visc;
};

void PrintTo(const OwnCase& c, std::ostream* os) {
  *os << "length " << c.len << ", angle " << c.phi << ", viscosity " << c.visc;
}

class OwnElement : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnElement, StokesletAndHypersingularTakeTheirClosedForms) {
  const auto [len, phi, mu] = GetParam();
  const Segment s{0.3, -0.1, 0.3 + len * std::cos(phi), -0.1 + len * std::sin(phi)};
  const orm::ElementIntegrals e = integrals(s, s.xm(), s.ym(), s.nx(), s.ny(), mu);
  const double tx = -s.ny(), ty = s.nx();
  // Ue = [(L/2 - L ln(L/2)) delta + L t t^T] / (4 pi mu); He = -(4 mu / (pi L)) delta.
  const double c = (len / 2 - len * std::log(len / 2)) / (4 * kPi * mu), d = len / (4 * kPi * mu);
  expect_mat_near(e.ue, {c + d * tx * tx, d * tx * ty, d * ty * tx, c + d * ty * ty}, 1e-14, "Ue");
  const double hd = -4 * mu / (kPi * len);
  expect_mat_near(e.he, {hd, 0.0, 0.0, hd}, 1e-13 * std::fabs(hd), "He");
}

// Whether a type code makes the traction the unknown, as the model's roles
// read the codes.
bool traction_unknown(double code) {
  std::vector<double> bc = {code, code, 0.0, 0.0};
  orm::ModelView m;
  m.nelem = 1;
  m.elem_bc = bc;
  return (orm::unknown_roles(m)[0] & orm::traction_x) != 0;
}

TEST_P(OwnElement, SelfCoefficientsFollowTheTypeCodes) {
  const auto [len, phi, mu] = GetParam();
  const Segment s{-1.0, 2.0, -1.0 + len * std::cos(phi), 2.0 + len * std::sin(phi)};
  orm::ElementIntegrals e = integrals(s, s.xm(), s.ym(), s.nx(), s.ny(), mu);
  orm::own_element_free_terms(e);
  const double alpha = 0.7, beta = 0.45;
  for (int b = 0; b < 2; ++b) {
    // Prescribed velocity: the traction unknown enters with -alpha Ue - beta/2 delta.
    const orm::Column ct = orm::dual_equation_column(e, b, traction_unknown(1.0), alpha, beta);
    const double ue_x = b == 0 ? e.ue.xx : e.ue.xy, ue_y = b == 0 ? e.ue.yx : e.ue.yy;
    EXPECT_NEAR(ct.x, -alpha * ue_x - (b == 0 ? 0.5 * beta : 0.0), 1e-14);
    EXPECT_NEAR(ct.y, -alpha * ue_y - (b == 1 ? 0.5 * beta : 0.0), 1e-14);
    // Prescribed traction: the velocity unknown enters with (alpha/2 + 4 mu beta / (pi L)) delta.
    const double diag = 0.5 * alpha + 4 * mu * beta / (kPi * len);
    const orm::Column cu = orm::dual_equation_column(e, b, traction_unknown(2.0), alpha, beta);
    EXPECT_NEAR(cu.x, b == 0 ? diag : 0.0, 1e-13 * diag);
    EXPECT_NEAR(cu.y, b == 1 ? diag : 0.0, 1e-13 * diag);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, OwnElement,
                         testing::Values(OwnCase{2.0, 0.0, 1.0}, OwnCase{2.0, 0.7, 1.3}, OwnCase{0.5, 2.1, 0.8},
                                         OwnCase{3.7, -1.2, 2.5}, OwnCase{0.01, 0.4, 1.0}));

TEST(OwnElementLocal, LengthTwoGivesTheTabulatedLocalValues) {
  // Along the x axis with normal (0,-1): U local (1, 0, 3), H local -2 delta.
  const Segment s{-1.0, 0.0, 1.0, 0.0};
  const double mu = 1.7;
  const orm::ElementIntegrals e = integrals(s, 0.0, 0.0, s.nx(), s.ny(), mu);
  // n = (0,-1), t = (1,0): G(U) = diag(U_tt, U_nn) = diag(3, 1).
  expect_mat_near(e.ue, {3.0 / (4 * kPi * mu), 0.0, 0.0, 1.0 / (4 * kPi * mu)}, 1e-15, "Ue");
  expect_mat_near(e.he, {-2 * mu / kPi, 0.0, 0.0, -2 * mu / kPi}, 1e-15, "He");
}

TEST(CollinearElements, StressletAndAdjointVanish) {
  // Two elements on the x axis, one ahead of the other, and a slanted pair.
  const Segment own{0.0, 0.0, 1.0, 0.0}, ahead{2.0, 0.0, 3.5, 0.0};
  orm::ElementIntegrals e = integrals(ahead, own.xm(), own.ym(), own.nx(), own.ny(), 1.0);
  EXPECT_EQ(e.te.xx, 0.0);
  EXPECT_EQ(e.te.xy, 0.0);
  EXPECT_EQ(e.te.yy, 0.0);
  EXPECT_EQ(e.ke.xx, 0.0);
  EXPECT_EQ(e.ke.xy, 0.0);
  EXPECT_EQ(e.ke.yy, 0.0);
  EXPECT_TRUE(std::isfinite(e.ue.xx) && std::isfinite(e.ue.yy) && std::isfinite(e.he.xx) && std::isfinite(e.he.yy));
  EXPECT_GT(e.ue.xx, e.ue.yy) << "tangential Stokeslet response exceeds the normal one";

  const Segment own2{0.0, 0.0, 0.6, 0.8}, behind{-1.2, -1.6, -0.3, -0.4};
  e = integrals(behind, own2.xm(), own2.ym(), own2.nx(), own2.ny(), 1.0);
  expect_mat_near(e.te, {}, 1e-15, "Te");
  expect_mat_near(e.ke, {}, 1e-15, "Ke");
}

TEST(PointOnANode, FiniteIntegralsTakeTheirLimitsAndDivergentOnesTheirFiniteParts) {
  // Another element's collocation point on the first or the second node of
  // an element (a T-junction), collocation normal across the element.
  const Segment s{0.2, 0.1, 1.4, 0.6};
  const double tx = (s.x2 - s.x1) / s.len(), ty = (s.y2 - s.y1) / s.len();
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first node" : "second node");
    const double xc = first ? s.x1 : s.x2, yc = first ? s.y1 : s.y2;
    const orm::ElementIntegrals e = integrals(s, xc, yc, tx, ty, 1.3);
    for (const orm::Mat2* m : {&e.ue, &e.te, &e.ke, &e.he})
      ASSERT_TRUE(std::isfinite(m->xx) && std::isfinite(m->xy) && std::isfinite(m->yx) && std::isfinite(m->yy));
    // Seen from its end the element lies along one ray: no stresslet.
    expect_mat_near(e.te, {}, 0.0, "Te");
    // The Stokeslet is continuous there: its value a hair off the node on
    // the element's line beyond it.
    const double d = first ? -1e-9 : 1e-9;
    const orm::ElementIntegrals near = integrals(s, xc + d * tx, yc + d * ty, tx, ty, 1.3);
    expect_mat_near(e.ue, near.ue, 1e-7, "Ue");
  }
}

// Gauss-Legendre rule on [-1, 1] by Newton iteration on P_n.
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double z = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = z;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (z * p1 - p0) / (z * z - 1.0);
      const double dz = p1 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-16) break;
    }
    x[i] = z;
    w[i] = 2.0 / ((1.0 - z * z) * dp * dp);
  }
}

// Ue, Te and Ke from their integral definitions, by composite Gauss-Legendre
// quadrature along the element.
orm::ElementIntegrals quadrature(const Segment& s, double xc, double yc, double mx, double my, double mu) {
  std::vector<double> gx, gw;
  gauss_legendre(20, gx, gw);
  const int pieces = 64;
  const double nx = s.nx(), ny = s.ny();
  double u[2][2] = {}, t[2][2] = {}, k[2][2] = {};
  for (int p = 0; p < pieces; ++p) {
    for (int q = 0; q < 20; ++q) {
      const double lam = (p + 0.5 * (gx[q] + 1.0)) / pieces;
      const double wds = gw[q] * 0.5 / pieces * s.len();
      const double r[2] = {s.x1 + lam * (s.x2 - s.x1) - xc, s.y1 + lam * (s.y2 - s.y1) - yc};
      const double r2 = r[0] * r[0] + r[1] * r[1];
      const double rn = r[0] * nx + r[1] * ny, rm = r[0] * mx + r[1] * my;
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          u[a][b] += wds * (-(0.5 * std::log(r2) + 0.5) * (a == b) + r[a] * r[b] / r2);
          t[a][b] += wds * r[a] * r[b] * rn / (r2 * r2);
          k[a][b] += wds * r[a] * r[b] * rm / (r2 * r2);
        }
    }
  }
  orm::ElementIntegrals e;
  const double fu = 1.0 / (4 * kPi * mu);
  e.ue = {fu * u[0][0], fu * u[0][1], fu * u[1][0], fu * u[1][1]};
  e.te = {-t[0][0] / kPi, -t[0][1] / kPi, -t[1][0] / kPi, -t[1][1] / kPi};
  e.ke = {k[0][0] / kPi, k[0][1] / kPi, k[1][0] / kPi, k[1][1] / kPi};
  return e;
}

struct FieldCase {
  Segment s;
  double xc, yc, mphi, mu;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << "element (" << c.s.x1 << ", " << c.s.y1 << ")-(" << c.s.x2 << ", " << c.s.y2 << ") from (" << c.xc << ", "
      << c.yc << "), normal angle " << c.mphi << ", viscosity " << c.mu;
}

class KernelQuadrature : public testing::TestWithParam<FieldCase> {};

TEST_P(KernelQuadrature, ClosedFormsMatchTheIntegralDefinitions) {
  const FieldCase& c = GetParam();
  const double mx = std::cos(c.mphi), my = std::sin(c.mphi);
  const orm::ElementIntegrals e = integrals(c.s, c.xc, c.yc, mx, my, c.mu);
  const orm::ElementIntegrals q = quadrature(c.s, c.xc, c.yc, mx, my, c.mu);
  expect_mat_near(e.ue, q.ue, 1e-12, "Ue");
  expect_mat_near(e.te, q.te, 1e-12, "Te");
  expect_mat_near(e.ke, q.ke, 1e-12, "Ke");
  // The stresslet and the Stokeslet are symmetric in their two indices.
  EXPECT_NEAR(e.ue.xy, e.ue.yx, 1e-15);
  EXPECT_NEAR(e.te.xy, e.te.yx, 1e-15);
  EXPECT_NEAR(e.he.xy, e.he.yx, 1e-12 * (std::fabs(e.he.xx) + std::fabs(e.he.yy)));
}

INSTANTIATE_TEST_SUITE_P(Points, KernelQuadrature,
                         testing::Values(FieldCase{{0.0, 0.0, 1.0, 0.0}, 0.5, 2.0, 0.3, 1.0},
                                         FieldCase{{0.0, 0.0, 1.0, 0.0}, 0.5, -0.4, 2.0, 0.7},
                                         FieldCase{{1.0, 1.0, 0.2, 1.6}, 3.0, -2.0, -1.0, 2.0},
                                         FieldCase{{-0.3, 0.4, 0.5, 0.9}, 0.0, 0.0, 1.1, 1.0},
                                         FieldCase{{2.0, 0.0, 2.0, 1.0}, 1.5, 1.3, 4.0, 0.3}));

TEST(DualEquationColumn, CodeSelectsTheUnknownAndCouplingsWeightTheEquations) {
  const Segment s{0.2, 0.1, 0.9, 0.5};
  const orm::ElementIntegrals e = integrals(s, -0.4, 1.1, 0.6, -0.8, 1.4);
  for (int b = 0; b < 2; ++b) {
    const double ue_x = b == 0 ? e.ue.xx : e.ue.xy, ke_x = b == 0 ? e.ke.xx : e.ke.xy;
    const double te_x = b == 0 ? e.te.xx : e.te.xy, he_x = b == 0 ? e.he.xx : e.he.xy;
    // Exactly 1.0 is a prescribed velocity; 2.0, 0.0, 3.0, 1.0 + ulp and NaN are not.
    EXPECT_EQ(orm::dual_equation_column(e, b, traction_unknown(1.0), 0.8, 0.3).x, -(0.8 * ue_x - 0.3 * ke_x));
    for (double code : {2.0, 0.0, 3.0, std::nextafter(1.0, 2.0), std::nan("")})
      EXPECT_EQ(orm::dual_equation_column(e, b, traction_unknown(code), 0.8, 0.3).x, 0.8 * te_x - 0.3 * he_x) << code;
    // alpha = 0 leaves the traction equation, beta = 0 the velocity equation.
    EXPECT_EQ(orm::dual_equation_column(e, b, traction_unknown(1.0), 0.0, 0.3).x, -(-0.3 * ke_x));
    EXPECT_EQ(orm::dual_equation_column(e, b, traction_unknown(2.0), 0.0, 0.3).x, -0.3 * he_x);
    EXPECT_EQ(orm::dual_equation_column(e, b, traction_unknown(1.0), 0.8, 0.0).x, -(0.8 * ue_x));
    EXPECT_EQ(orm::dual_equation_column(e, b, traction_unknown(2.0), 0.8, 0.0).x, 0.8 * te_x);
  }
}

// On a closed polygon (normals outward) the dual equation holds exactly for
// a rigid translation (u = c, t = 0) and for a uniform pressure (u = 0,
// t = -p n): every row of the matrix annihilates both.
TEST(RigidBodyIdentities, ClosedPolygonRowsAnnihilateTranslationAndPressure) {
  LoopModel m;
  std::vector<TestNode> pts;
  const int n = 80;
  for (int i = 0; i < n; ++i) {   // an irregular star-shaped polygon
    const double phi = 6.283185307179586 * (i + 0.3 * std::sin(3.0 * i)) / n;
    const double r = 1.0 + 0.3 * std::cos(2 * phi) + 0.1 * std::sin(5 * phi);
    pts.push_back({r * std::cos(phi), 0.6 * r * std::sin(phi)});
  }
  m.add_loop(pts);
  for (double code : {1.0, 2.0}) {
    set_codes(m, code, code);
    TestControl c = generous_control(n, 5, 4, 4);
    c.visc = 1.7;
    c.alpha = 0.9;
    c.beta = 0.6;
    ModelBlock mb = make_model_block(m.nodes, m.elements, c);
    const std::vector<double> a = dense_operator_of(mb.wb);
    // Code 1.0: the densities are tractions, take t = n. Code 2.0: velocities, take u = (0.3, -1.1).
    std::vector<double> x(2 * n);
    for (int j = 0; j < n; ++j) {
      const int e = mb.wb.elem_order()[j];
      x[2 * j] = code == 1.0 ? mb.wb.elem_normal()[2 * e - 2] : 0.3;
      x[2 * j + 1] = code == 1.0 ? mb.wb.elem_normal()[2 * e - 1] : -1.1;
    }
    const std::vector<double> y = dense_times(a, x);
    double scale = 0.0;
    for (double v : a) scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < 2 * n; ++i) ASSERT_NEAR(y[i], 0.0, 1e-12 * scale) << "code " << code << " row " << i;
  }
}

}  // namespace
}  // namespace orm_test
