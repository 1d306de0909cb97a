// The shifts by table products agree with the plain sums to rounding: for
// the children of the quadtree at several orders (blocks of eight rows
// filled, part-filled, a single row), for a child whose elements reach far
// beyond it (moment radius several times its half diagonal), and where the
// powers of the shift would leave the double range (the plain sums then
// run instead). A child centred on its parent (a cluster of the coarse
// operator with one child) agrees with the limit of a vanishing shift.
#include "operator/shift_translations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "operator/scaled_expansions.hpp"

namespace orm_test {
namespace {

using orm::cplx;

struct ShiftCase {
  int p;
  double child_radius;   // moment radius of the child, its half diagonal being |z0| = 0.5
  double tolerance;
};

std::vector<cplx> sample_series(int p, double phase) {
  std::vector<cplx> s(p + 1);
  for (int k = 0; k <= p; ++k) s[k] = cplx(std::cos(0.7 * k + phase), std::sin(1.3 * k - phase)) * std::pow(0.9, k);
  return s;
}

double largest(const std::vector<cplx>& a, const std::vector<cplx>& b) {
  double m = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) m = std::max({m, std::abs(a[k]), std::abs(b[k])});
  return m;
}

class ShiftByTable : public testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftByTable, MomentsAndLocalsAgreeWithThePlainSums) {
  const auto [p, rc, tolerance] = GetParam();
  const cplx z0(0.3, -0.4);   // child centre - parent centre, |z0| = 0.5
  const std::vector<cplx> m1 = sample_series(p, 0.2), m2 = sample_series(p, 1.1);

  std::vector<cplx> a1(p + 1, cplx(0.5, 0.25)), a2(p + 1, cplx(-0.75, 1.0));
  std::vector<cplx> b1 = a1, b2 = a2;
  orm::shift_moments_to_parent_by_table({z0, rc, 1.0}, {m1, m2}, {a1, a2});
  orm::shift_moments_to_parent_by_sums({z0, rc, 1.0}, {m1, m2}, {b1, b2});
  const double size = largest(b1, b2);
  for (int k = 0; k <= p; ++k) {
    EXPECT_NEAR(std::abs(a1[k] - b1[k]), 0.0, tolerance * size) << "moments, k " << k;
    EXPECT_NEAR(std::abs(a2[k] - b2[k]), 0.0, tolerance * size) << "moments, k " << k;
  }

  std::vector<cplx> c1(p + 1, cplx(0.5, 0.25)), c2(p + 1, cplx(-0.75, 1.0));
  std::vector<cplx> d1 = c1, d2 = c2;
  orm::shift_local_to_child_by_table({z0, 0.5, 1.0}, {m1, m2}, {c1, c2});
  orm::shift_local_to_child_by_sums({z0, 0.5, 1.0}, {m1, m2}, {d1, d2});
  const double local_size = largest(d1, d2);
  const double local_tolerance = tolerance > 0.0 ? tolerance : 1e-13;   // the locals' shift has no such range
  for (int j = 0; j <= p; ++j) {
    EXPECT_NEAR(std::abs(c1[j] - d1[j]), 0.0, local_tolerance * local_size) << "locals, j " << j;
    EXPECT_NEAR(std::abs(c2[j] - d2[j]), 0.0, local_tolerance * local_size) << "locals, j " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Children, ShiftByTable,
                         testing::Values(ShiftCase{20, 0.5, 1e-14}, ShiftCase{0, 0.5, 1e-15}, ShiftCase{7, 0.5, 1e-14},
                                         ShiftCase{13, 0.5, 1e-14}, ShiftCase{100, 0.5, 1e-13},
                                         ShiftCase{20, 2.0, 1e-13},
                                         // (g/w)^100 = 1e200: the plain sums, bit for bit.
                                         ShiftCase{100, 50.0, 0.0}));

TEST(ShiftByTable, ChildCentredOnItsParentIsTheLimitOfAVanishingShift) {
  const int p = 12;
  const std::vector<cplx> m1 = sample_series(p, 0.2), m2 = sample_series(p, 1.1);
  const cplx tiny(1e-12, -2e-12);
  std::vector<cplx> a1(p + 1, cplx(0.5, 0.25)), a2(p + 1, cplx(-0.75, 1.0));
  std::vector<cplx> b1 = a1, b2 = a2, c1 = a1, c2 = a2, d1 = a1, d2 = a2;
  orm::shift_moments_to_parent_by_table({cplx(0.0, 0.0), 0.6, 1.0}, {m1, m2}, {a1, a2});
  orm::shift_moments_to_parent_by_sums({tiny, 0.6, 1.0}, {m1, m2}, {b1, b2});
  orm::shift_local_to_child_by_table({cplx(0.0, 0.0), 0.6, 1.0}, {m1, m2}, {c1, c2});
  orm::shift_local_to_child_by_sums({tiny, 0.6, 1.0}, {m1, m2}, {d1, d2});
  for (int k = 0; k <= p; ++k) {
    EXPECT_NEAR(std::abs(a1[k] - b1[k]), 0.0, 1e-10) << "moments, k " << k;
    EXPECT_NEAR(std::abs(a2[k] - b2[k]), 0.0, 1e-10) << "moments, k " << k;
    EXPECT_NEAR(std::abs(c1[k] - d1[k]), 0.0, 1e-10) << "locals, k " << k;
    EXPECT_NEAR(std::abs(c2[k] - d2[k]), 0.0, 1e-10) << "locals, k " << k;
  }
}

}  // namespace
}  // namespace orm_test
