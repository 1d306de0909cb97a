// The far partners of a target translated together agree with the pairs
// translated one by one, for every shape of the table product (orders that
// fill whole blocks of twelve rows, part of one, a single vector), unequal
// orders both ways, and sources whose moment radius exceeds the cell's; and
// several columns across one displacement give each column's own bits.
#include "operator/batched_translations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "operator/scaled_expansions.hpp"

namespace orm_test {
namespace {

using orm::cplx;

struct Orders {
  int p, pl;
};

class BatchedTranslations : public testing::TestWithParam<Orders> {};

TEST_P(BatchedTranslations, AgreeWithThePairsOneByOneToRounding) {
  const auto [p, pl] = GetParam();
  // Sources around a target of half diagonal 0.7 at the offsets of a full
  // interaction list (cells 2 and 3 apart), one with an enlarged radius.
  std::vector<std::vector<cplx>> m1, m2;
  std::vector<orm::FarSource> sources;
  const double rt = 0.7;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy) {
      if (std::max(std::abs(dx), std::abs(dy)) < 2) continue;
      const int s = static_cast<int>(m1.size());
      std::vector<cplx> a(p + 1), b(p + 1);
      for (int j = 0; j <= p; ++j) {
        a[j] = cplx(std::cos(0.7 * j + s), std::sin(1.3 * j - 0.1 * s));
        b[j] = cplx(0.5 - 0.03 * j + 0.01 * s, std::cos(0.4 * j + s));
      }
      m1.push_back(a);
      m2.push_back(b);
    }
  int s = 0;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy) {
      if (std::max(std::abs(dx), std::abs(dy)) < 2) continue;
      const double radius = s == 5 ? 0.9 : 0.7;
      const cplx z(1.0 * dx, 1.0 * dy);
      sources.push_back({z, orm::displacement_log(z), radius, {m1[s], m2[s]}});
      ++s;
    }

  std::vector<cplx> l1(pl + 1, cplx(0.25, -0.5)), l2(pl + 1, cplx(-1.0, 0.125));
  std::vector<cplx> r1 = l1, r2 = l2;
  orm::translate_far_sources(sources, rt, {l1, l2});
  for (const orm::FarSource& f : sources) orm::moments_to_local_by_sums({f.z, f.radius, rt}, f.moments, {r1, r2});
  double size = 0.0;
  for (int k = 0; k <= pl; ++k) size = std::max({size, std::abs(r1[k]), std::abs(r2[k])});
  for (int k = 0; k <= pl; ++k) {
    EXPECT_NEAR(std::abs(l1[k] - r1[k]), 0.0, 1e-14 * size) << "k " << k;
    EXPECT_NEAR(std::abs(l2[k] - r2[k]), 0.0, 1e-14 * size) << "k " << k;
  }

  // Three of these moment pairs as the columns of one source: each column's
  // series has the bits of that pair translated on its own.
  const orm::FarSource& f = sources[5];
  std::vector<std::vector<cplx>> c1(3, std::vector<cplx>(pl + 1, cplx(0.5, 0.25))), c2 = c1;
  std::vector<orm::ConstSeries> moments;
  std::vector<orm::Series> locals;
  for (int c = 0; c < 3; ++c) {
    moments.push_back({m1[c], m2[c]});
    locals.push_back({c1[c], c2[c]});
  }
  orm::translate_far_columns({f.z, f.radius, rt}, moments, locals);
  for (int c = 0; c < 3; ++c) {
    std::vector<cplx> alone1(pl + 1, cplx(0.5, 0.25)), alone2 = alone1;
    const orm::FarSource one{f.z, f.log_z, f.radius, {m1[c], m2[c]}};
    orm::translate_far_sources(std::span<const orm::FarSource>(&one, 1), rt, {alone1, alone2});
    EXPECT_TRUE(alone1 == c1[c] && alone2 == c2[c]) << "column " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, BatchedTranslations,
                         testing::Values(Orders{20, 20}, Orders{0, 1}, Orders{3, 2}, Orders{13, 13}, Orders{11, 30},
                                         Orders{30, 11}, Orders{100, 100}));

}  // namespace
}  // namespace orm_test
