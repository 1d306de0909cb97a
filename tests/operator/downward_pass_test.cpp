// The translations of the downward pass: multipole-to-local coefficients and
// the branch of their logarithm, and the local-to-local shift.
#include "operator/downward_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

using orm::cplx;

constexpr double kPi = 3.141592653589793;

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

TEST(MultipoleToLocal, CoefficientsAreSignedFactorialsOverPowersOfZ) {
  const cplx z(1.7, -2.3);
  const int p = 5, pl = 6;
  for (int j = 0; j <= p; ++j) {
    std::vector<cplx> m1(p + 1), m2(p + 1), l1(pl + 1), l2(pl + 1);
    m1[j] = 1.0;
    m2[j] = 1.0;
    orm::multipole_to_local(z, p, pl, m1, m2, l1, l2);
    for (int k = 0; k <= pl; ++k) {
      // M_j -> L_k: (-1)^k (j+k-1)!/z^(j+k); for j = k = 0 the logarithm -log z.
      const cplx want = j + k == 0 ? -std::log(z) : (k % 2 ? -1.0 : 1.0) * factorial(j + k - 1) / std::pow(z, j + k);
      EXPECT_NEAR(std::abs(l1[k] - want), 0.0, 1e-14 * std::abs(want)) << "j " << j << " k " << k;
      EXPECT_NEAR(std::abs(l2[k] - std::conj(want)), 0.0, 1e-14 * std::abs(want)) << "j " << j << " k " << k;
    }
  }
}

TEST(MultipoleToLocal, SourceToTheRightTakesThePrincipalBranch) {
  // z = z_target - z_source on the negative real axis with imaginary part +0.
  std::vector<cplx> m1 = {1.0}, m2 = {1.0}, l1(2), l2(2);
  orm::multipole_to_local(cplx(-2.0, 0.0), 0, 1, m1, m2, l1, l2);
  EXPECT_EQ(l1[0], -cplx(std::log(2.0), kPi));
  EXPECT_EQ(l2[0], -cplx(std::log(2.0), -kPi));
  EXPECT_EQ(l1[1], cplx(0.5, -0.0)) << "c_1 = -1/z";
}

TEST(LocalToLocal, ShiftedSeriesAgreesWithTheParentSeries) {
  const int pl = 9;
  std::vector<cplx> p1(pl + 1), p2(pl + 1);
  for (int k = 0; k <= pl; ++k) {
    p1[k] = cplx(std::cos(1.0 + k), std::sin(0.3 * k)) / factorial(k) * 3.0;
    p2[k] = cplx(0.5 - k * 0.1, 0.2 * k) / factorial(k);
  }
  const cplx q(0.25, -0.125), w(0.1, 0.2);
  std::vector<cplx> c1(pl + 1, 0.0), c2(pl + 1, 0.0);
  orm::local_to_local(q, pl, p1, p2, c1, c2);
  // The child's series at w equals the parent's at q + w (the series are polynomials).
  cplx child1, parent1, child2, parent2;
  for (int k = 0; k <= pl; ++k) {
    child1 += c1[k] * std::pow(w, k) / factorial(k);
    parent1 += p1[k] * std::pow(q + w, k) / factorial(k);
    child2 += c2[k] * std::pow(std::conj(w), k) / factorial(k);
    parent2 += p2[k] * std::pow(std::conj(q + w), k) / factorial(k);
  }
  EXPECT_NEAR(std::abs(child1 - parent1), 0.0, 1e-14);
  EXPECT_NEAR(std::abs(child2 - parent2), 0.0, 1e-14);
}

TEST(DownwardPass, LowestExpansionOrdersStayFinite) {
  // p = 0 (logarithmic term only) and p_L = 1 (D1 = F1 = 0).
  LoopModel m;
  m.add_loop(circle_points(120, 1.0, 0.0, 0.0, true));
  mix_codes(m, 3);
  TestControl c = generous_control(120, 4, 0, 1);
  c.beta = 0.5;
  ModelBlock mb = make_model_block(m.nodes, m.elements, c);
  std::vector<double> x = random_vector(240, 4), y_morton(240), y_scan(240);
  apply_with_search(mb.wb, x, y_morton, false);
  apply_with_search(mb.wb, x, y_scan, true);
  for (double v : y_morton) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(y_morton, y_scan);
  EXPECT_LT(relative_error(y_morton, dense_times(dense_operator(mb.wb), x)), 0.5);
}

}  // namespace
}  // namespace orm_test
