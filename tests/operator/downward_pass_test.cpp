// The translations of the downward pass in scaled form: the local series
// that moments produce is the Taylor series of the multipole field, with the
// principal branch of its logarithm; the local-to-local shift keeps the
// series' values; the lowest orders stay finite.
#include "operator/downward_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "operator/operator_models.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm_test {
namespace {

using orm::cplx;

// sum_k c_k w^k.
cplx series_at(const std::vector<cplx>& c, cplx w) {
  cplx s, wk(1.0, 0.0);
  for (const cplx& ck : c) {
    s += ck * wk;
    wk *= w;
  }
  return s;
}

TEST(MultipoleToLocal, LocalSeriesIsTheTaylorSeriesOfTheMultipoleField) {
  // Scaled moments M~_j of a source with radius rs stand for the plain
  // M_j = M~_j rs^j / j!, whose fields about the source centre z_A are
  //   f1(z) = -M1_0 log(z - z_A) + sum_{j>=1} (j-1)! M1_j (z - z_A)^-j
  //   f2(z) = the same with M2 in conj(z - z_A).
  // The conjugate series is centred on its cell: moved to the target centre
  // z_H it gains (z_A - z_H) conj(f1'(z)). The local series about z_H with
  // radius rt must reproduce f1 and that sum near z_H.
  const int p = 30, pl = 40;
  std::vector<cplx> m1(p + 1), m2(p + 1);
  for (int j = 0; j <= p; ++j) {
    m1[j] = cplx(std::cos(0.7 * j + 0.2), std::sin(1.3 * j));
    m2[j] = cplx(0.5 - 0.03 * j, std::cos(0.4 * j));
  }
  for (const double unit : {1e-7, 1.0, 1e7}) {   // the same configuration in three length units
    const cplx z_a = cplx(0.2, -0.1) * unit, z_h = cplx(-2.3, 1.9) * unit;
    const double rs = 0.7 * unit, rt = 0.6 * unit;
    std::vector<cplx> l1(pl + 1), l2(pl + 1);
    orm::moments_to_local({z_h - z_a, rs, rt}, {m1, m2}, {l1, l2});
    for (const cplx w : {cplx(0.0, 0.0), cplx(0.3, -0.2), cplx(-0.1, 0.35)}) {
      const cplx z = z_h + w * rt, d = z - z_a;
      cplx f1 = -m1[0] * std::log(d), f2 = -m2[0] * std::conj(std::log(d)), df1 = -m1[0] / d;
      for (int j = 1; j <= p; ++j) {
        const double c = std::pow(rs, j) / j;   // (j-1)! / j! rs^j
        f1 += m1[j] * c / std::pow(d, j);
        f2 += m2[j] * c / std::pow(std::conj(d), j);
        df1 -= m1[j] * std::pow(rs, j) / std::pow(d, j + 1);
      }
      f2 += (z_a - z_h) * std::conj(df1);
      const double size = std::abs(std::log(d)) + 1.0;
      EXPECT_NEAR(std::abs(series_at(l1, w) - f1), 0.0, 1e-13 * size) << "unit " << unit << " w " << w;
      EXPECT_NEAR(std::abs(series_at(l2, std::conj(w)) - f2), 0.0, 1e-13 * size) << "unit " << unit << " w " << w;
    }
  }
}

TEST(MultipoleToLocal, SourceToTheRightTakesThePrincipalBranch) {
  // z = z_target - z_source on the negative real axis with imaginary part +0.
  std::vector<cplx> m1 = {1.0}, m2 = {1.0}, l1(2), l2(2);
  orm::moments_to_local({cplx(-2.0, 0.0), 1.0, 1.0}, {m1, m2}, {l1, l2});
  EXPECT_EQ(l1[0], -cplx(std::log(2.0), std::numbers::pi));
  // The conjugate series also holds the centring term (z / conj z) conj(M1_0) = 1.
  EXPECT_NEAR(l2[0].real(), 1.0 - std::log(2.0), 1e-15);
  EXPECT_EQ(l2[0].imag(), std::numbers::pi);
  EXPECT_EQ(l1[1], cplx(0.5, -0.0)) << "-r/z";
}

TEST(MultipoleToLocal, HighestOrderStaysFiniteInAnyUnit) {
  // Order 100 both ways, the closest interaction of equal cells, at tiny
  // and huge lengths: every coefficient finite and of moderate size.
  const int p = 100;
  std::vector<cplx> m1(p + 1, cplx(1.0, -1.0)), m2(p + 1, cplx(-0.5, 2.0));
  for (const double unit : {1e-9, 1e9}) {
    std::vector<cplx> l1(p + 1), l2(p + 1);
    const double r = std::sqrt(0.5) * unit;
    orm::moments_to_local({cplx(2.0, 2.0) * unit, r, r}, {m1, m2}, {l1, l2});
    for (int k = 0; k <= p; ++k) {
      ASSERT_TRUE(std::isfinite(std::abs(l1[k])) && std::isfinite(std::abs(l2[k]))) << k;
      ASSERT_LT(std::abs(l1[k]), 1e3) << k;
    }
  }
}

// The derivative of the scaled analytic series c (radius r) at w: (1/r) sum k c_k (w/r)^(k-1).
cplx derivative_at(const std::vector<cplx>& c, double r, cplx w) {
  cplx s, wk(1.0, 0.0);
  for (std::size_t k = 1; k < c.size(); ++k) {
    s += static_cast<double>(k) * c[k] * wk;
    wk *= w / r;
  }
  return s / r;
}

TEST(LocalToLocal, ShiftedSeriesAgreesWithTheParentSeries) {
  const int pl = 9;
  const double rp = 0.8, rc = 0.4;
  std::vector<cplx> p1(pl + 1), p2(pl + 1);
  for (int k = 0; k <= pl; ++k) {
    p1[k] = cplx(std::cos(1.0 + k), std::sin(0.3 * k)) * 3.0;
    p2[k] = cplx(0.5 - k * 0.1, 0.2 * k);
  }
  const cplx q(0.25, -0.125), w(0.1, 0.2);
  std::vector<cplx> c1(pl + 1, 0.0), c2(pl + 1, 0.0);
  orm::shift_local_to_child({q, rc, rp}, {p1, p2}, {c1, c2});
  // The child's series at w equals the parent's at q + w (the series are
  // polynomials); the conjugate series, centred on its cell, keeps the value
  // of phi2 - zeta conj(phi1'), zeta the offset from that cell's centre.
  EXPECT_NEAR(std::abs(series_at(c1, w / rc) - series_at(p1, (q + w) / rp)), 0.0, 1e-14);
  const cplx child = series_at(c2, std::conj(w) / rc) - w * std::conj(derivative_at(c1, rc, w));
  const cplx parent = series_at(p2, std::conj(q + w) / rp) - (q + w) * std::conj(derivative_at(p1, rp, q + w));
  EXPECT_NEAR(std::abs(child - parent), 0.0, 1e-13);
}

TEST(LocalToLocal, AdjointShiftGivesTheSameFunctionalValue) {
  // Re(<(a, b), shift(L)>) must equal Re(<adjoint(a, b), L>) for any parent
  // series L: the coarse matrix pairs functionals carried up this way with
  // the series the coarse operator shifts down.
  const int p = 16;
  const auto pseudo = [](int i, double s) { return cplx(std::sin(1.3 * i + s), std::cos(0.7 * i - s)); };
  std::vector<cplx> a(p + 1), b(p + 1), l1(p + 1), l2(p + 1);
  for (int k = 0; k <= p; ++k) {
    a[k] = pseudo(k, 0.1);
    b[k] = pseudo(k, 0.9);
    l1[k] = pseudo(k, 2.0);
    l2[k] = pseudo(k, 3.1);
  }
  for (const cplx q : {cplx(0.3, -0.2), cplx(-0.45, 0.1)}) {
    const double rp = 1.0, rc = 0.5;
    std::vector<cplx> c1(p + 1), c2(p + 1), ap(p + 1), bp(p + 1);
    orm::shift_local_to_child({q, rc, rp}, {l1, l2}, {c1, c2});
    orm::adjoint_shift_local_to_child({q, rc, rp}, {a, b}, {ap, bp});
    double child = 0.0, parent = 0.0, scale = 0.0;
    for (int k = 0; k <= p; ++k) {
      child += (a[k] * c1[k] + b[k] * c2[k]).real();
      parent += (ap[k] * l1[k] + bp[k] * l2[k]).real();
      scale += std::abs(ap[k] * l1[k]) + std::abs(bp[k] * l2[k]);
    }
    EXPECT_NEAR(child, parent, 1e-13 * scale) << "q " << q.real() << " " << q.imag();
  }
}

TEST(LocalEvaluation, AdjointGivesTheSameWeightedValue) {
  // Re(conj(w) evaluate_local(L)) must equal Re(<adjoint(w), L>) for any
  // series L, at points off and on the centre and with both equations
  // weighted: the coarse matrix's target functionals are made this way.
  const int p = 14;
  const auto pseudo = [](int i, double s) { return cplx(std::sin(1.1 * i + s), std::cos(0.6 * i - s)); };
  std::vector<cplx> l1(p + 1), l2(p + 1);
  for (int k = 0; k <= p; ++k) {
    l1[k] = pseudo(k, 0.4);
    l2[k] = pseudo(k, 2.3);
  }
  const orm::EquationConstants eq{1.7, 0.8, 0.35};
  const cplx zc(0.2, -0.1), n(0.6, 0.8), w(-0.3, 1.2);
  for (const cplx zm : {cplx(0.45, 0.05), cplx(-0.1, -0.3), zc}) {
    const double r = 0.5;
    std::vector<cplx> a(p + 1), b(p + 1);
    orm::add_adjoint_of_local_evaluation({cplx(), zc, r}, zm, n, w, eq, {a, b});
    const double direct = (std::conj(w) * orm::evaluate_local({l1, l2}, {cplx(), zc, r}, zm, n, eq)).real();
    double paired = 0.0, scale = 0.0;
    for (int k = 0; k <= p; ++k) {
      paired += (a[k] * l1[k] + b[k] * l2[k]).real();
      scale += std::abs(a[k] * l1[k]) + std::abs(b[k] * l2[k]);
    }
    EXPECT_NEAR(direct, paired, 1e-13 * scale) << "zm " << zm.real() << " " << zm.imag();
  }
}

TEST(LocalEvaluation, SeveralPointsAtOnceHaveTheBitsOfOneAtATime) {
  // 1 to 9 points (every remainder of the grouping), the centre among them,
  // orders 1 and 20: each value must be evaluate_local's at its own point.
  const auto pseudo = [](int i, double s) { return cplx(std::sin(1.1 * i + s), std::cos(0.6 * i - s)); };
  const orm::EquationConstants eq{1.7, 0.8, 0.35};
  const cplx zc(0.2, -0.1);
  for (const int p : {1, 20}) {
    std::vector<cplx> l1(p + 1), l2(p + 1);
    for (int k = 0; k <= p; ++k) {
      l1[k] = pseudo(k, 0.4);
      l2[k] = pseudo(k, 2.3);
    }
    for (std::size_t m = 1; m <= 9; ++m) {
      std::vector<cplx> zm(m), n(m), out(m);
      for (std::size_t j = 0; j < m; ++j) {
        zm[j] = j == 2 ? zc : zc + 0.4 * pseudo(static_cast<int>(j), 0.9);
        n[j] = std::polar(1.0, 0.7 * static_cast<double>(j));
      }
      orm::evaluate_local_at_points({l1, l2}, {cplx(), zc, 0.5}, zm, n, eq, out);
      for (std::size_t j = 0; j < m; ++j)
        EXPECT_EQ(out[j], orm::evaluate_local({l1, l2}, {cplx(), zc, 0.5}, zm[j], n[j], eq)) << p << " " << m << " " << j;
    }
  }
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
  EXPECT_LT(relative_error(y_morton, dense_times(dense_operator_of(mb.wb), x)), 0.5);
}

}  // namespace
}  // namespace orm_test
