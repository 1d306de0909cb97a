// Direct near-field evaluation between two element runs: accumulation into
// the output slice, and the stored coefficients expanded to the column-major
// block of a leaf.
#include "operator/near_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/roles.hpp"
#include "operator/element_integrals.hpp"

namespace orm_test {
namespace {

// Six elements of an open zig-zag line (seven nodes; element i runs from
// node i to node i+1) with mixed codes, in the layout of the work block.
struct Line {
  std::vector<double> node_xy, elem_mid, elem_normal, elem_bc;
  std::vector<int> elem_nodes;
  double visc = 1.2, alpha = 0.8, beta = 0.35;

  Line() {
    const double xs[7] = {0.0, 0.4, 0.9, 1.3, 1.8, 2.1, 2.7};
    const double ys[7] = {0.0, 0.2, 0.1, 0.35, 0.2, 0.5, 0.45};
    const double codes[12] = {1.0, 2.0, 2.0, 2.0, 1.0, 1.0, 0.0, 1.0, 3.0, 2.0, 1.0, 1.0};
    for (int i = 0; i < 6; ++i) {
      elem_nodes.push_back(i + 1);
      elem_nodes.push_back(i + 2);
      const double len = std::sqrt((ys[i + 1] - ys[i]) * (ys[i + 1] - ys[i]) + (xs[i] - xs[i + 1]) * (xs[i] - xs[i + 1]));
      elem_mid.push_back((xs[i + 1] + xs[i]) * 0.5);
      elem_mid.push_back((ys[i + 1] + ys[i]) * 0.5);
      elem_normal.push_back((ys[i + 1] - ys[i]) / len);
      elem_normal.push_back((xs[i] - xs[i + 1]) / len);
      elem_bc.insert(elem_bc.end(), {codes[2 * i], codes[2 * i + 1], 0.0, 0.0});
    }
    for (int i = 0; i < 7; ++i) {
      node_xy.push_back(xs[i]);
      node_xy.push_back(ys[i]);
    }
  }

  // The coefficient column of source element f, direction b, at the
  // collocation point of element g.
  orm::Column column(int f, int g, int b) const {
    const double x1 = node_xy[2 * f - 2], y1 = node_xy[2 * f - 1], x2 = node_xy[2 * f], y2 = node_xy[2 * f + 1];
    const double len = std::sqrt((y2 - y1) * (y2 - y1) + (x1 - x2) * (x1 - x2));
    const orm::Segment seg{x1, y1, x2, y2, len, elem_normal[2 * f - 2], elem_normal[2 * f - 1]};
    orm::ElementIntegrals e = orm::element_integrals(seg, elem_mid[2 * g - 2], elem_mid[2 * g - 1],
                                                     elem_normal[2 * g - 2], elem_normal[2 * g - 1],
                                                     orm::kernel_scale(visc));
    if (f == g) orm::own_element_free_terms(e);
    return orm::dual_equation_column(e, b, elem_bc[4 * (f - 1) + b] == 1.0, alpha, beta);
  }

  orm::ModelView model() const {
    return {static_cast<int>(elem_nodes.size() / 2),
            std::span<double>(const_cast<double*>(node_xy.data()), node_xy.size()),
            std::span<int>(const_cast<int*>(elem_nodes.data()), elem_nodes.size()),
            std::span<double>(const_cast<double*>(elem_mid.data()), elem_mid.size()),
            std::span<double>(const_cast<double*>(elem_normal.data()), elem_normal.size()),
            std::span<double>(const_cast<double*>(elem_bc.data()), elem_bc.size())};
  }

  void pair(const std::vector<int>& target, const std::vector<int>& source, std::vector<double>& y,
            const std::vector<double>& x) const {
    orm::near_field_pair(model(), {visc, alpha, beta}, target, source, {orm::unknown_roles(model()), x}, y);
  }

  // The pair's coefficients as the store keeps them, expanded to the dense
  // column-major block (leading dimension 2 x targets).
  std::vector<double> dense_block(const std::vector<int>& target, const std::vector<int>& source) const {
    const std::vector<std::uint8_t> roles = orm::unknown_roles(model());
    std::vector<double> stored(4 * target.size() * source.size()), dense(stored.size(), -1.0);
    const orm::StoredBlock b{stored, target, source, roles};
    orm::fill_stored_block(model(), {visc, alpha, beta}, b);
    orm::expand_stored_block(b, dense);
    return dense;
  }
};

TEST(NearFieldPair, AddsEverySourceColumnOntoTheOutput) {
  Line line;
  const std::vector<int> target = {5, 2, 6}, source = {1, 3, 4};
  const std::vector<double> x = {0.5, -1.0, 2.0, 0.25, -0.75, 1.5};
  std::vector<double> y = {10.0, 20.0, 30.0, 40.0, 50.0, 60.0};
  line.pair(target, source, y, x);
  for (int j = 0; j < 3; ++j) {
    double want[2] = {10.0 + 20.0 * j, 20.0 + 20.0 * j};
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 2; ++b) {
        const orm::Column c = line.column(source[i], target[j], b);
        want[0] += x[2 * i + b] * c.x;
        want[1] += x[2 * i + b] * c.y;
      }
    EXPECT_NEAR(y[2 * j], want[0], 1e-12);
    EXPECT_NEAR(y[2 * j + 1], want[1], 1e-12);
  }
}

TEST(NearFieldPair, SelfPairBlockIsColumnMajorAndReproducesThePair) {
  Line line;
  const std::vector<int> run = {3, 1, 6, 2};
  const std::vector<double> x = {0.1, 0.2, -0.3, 0.4, 0.5, -0.6, 0.7, 0.8};
  std::vector<double> y(8, 0.0);
  line.pair(run, run, y, x);
  const std::vector<double> block = line.dense_block(run, run);
  std::vector<double> product(8, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 2; ++b)
      for (int j = 0; j < 4; ++j) {
        const orm::Column c = line.column(run[i], run[j], b);
        const int col = 2 * i + b;
        EXPECT_EQ(block[col * 8 + 2 * j], c.x) << "source " << i << " target " << j;
        EXPECT_EQ(block[col * 8 + 2 * j + 1], c.y);
        product[2 * j] += block[col * 8 + 2 * j] * x[col];
        product[2 * j + 1] += block[col * 8 + 2 * j + 1] * x[col];
      }
  for (int r = 0; r < 8; ++r) EXPECT_NEAR(y[r], product[r], 1e-12) << "the block reproduces the pair's result";
}

TEST(NearFieldPair, OneElementLeafBlockIsItsSelfCoefficient) {
  Line line;
  const std::vector<int> run = {4};   // codes 2.0 (x) and 1.0 (y)
  std::vector<double> y(2, 0.0);
  line.pair(run, run, y, {1.0, 0.0});
  const std::vector<double> block = line.dense_block(run, run);
  const double len = std::sqrt(0.5 * 0.5 + 0.15 * 0.15);   // from (1.3, 0.35) to (1.8, 0.2)
  // x column: velocity unknown, (alpha/2 + 4 mu beta / (pi L)) delta.
  EXPECT_NEAR(block[0], 0.5 * line.alpha + 4 * line.visc * line.beta / (3.141592653589793 * len), 1e-12);
  EXPECT_NEAR(block[1], 0.0, 1e-12);
  // y column: traction unknown, -alpha Ue - beta/2 delta, below -beta/2 on
  // the diagonal since Ue_yy > 0 for an element shorter than 2.
  const orm::Column cy = line.column(4, 4, 1);
  EXPECT_EQ(block[2], cy.x);
  EXPECT_EQ(block[3], cy.y);
  EXPECT_LT(block[3], -0.5 * line.beta);
  EXPECT_EQ(y[0], block[0]);
  EXPECT_EQ(y[1], block[1]);
}

TEST(NearFieldPair, EmptySourceChangesNothing) {
  Line line;
  std::vector<double> y = {1.0, 2.0};
  line.pair({2}, {}, y, {});
  EXPECT_EQ(y, (std::vector<double>{1.0, 2.0}));
}

}  // namespace
}  // namespace orm_test
