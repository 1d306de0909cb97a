// Lattice field points (--grid H of the generator) and the random-cylinder
// channel: the points are the exact lattice points the fluid holds clear of
// the boundary, and the random model is reproducible and its cylinders apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "examples/example_models.hpp"

namespace {

using orm::ExampleModel;

// The rule written out plainly: winding number 1 (sum of the angles the
// elements subtend) and farther than one element length from every element.
bool kept_by_plain_rule(const ExampleModel& m, double x, double y) {
  double angle = 0.0;
  for (int e = 0; e < m.nelem(); ++e) {
    const int a = m.elem_nodes[2 * e] - 1, b = m.elem_nodes[2 * e + 1] - 1;
    const double xa = m.node_xy[2 * a], ya = m.node_xy[2 * a + 1], xb = m.node_xy[2 * b], yb = m.node_xy[2 * b + 1];
    angle += std::atan2((xa - x) * (yb - y) - (ya - y) * (xb - x), (xa - x) * (xb - x) + (ya - y) * (yb - y));
    const double len = std::hypot(xb - xa, yb - ya);
    const double s = std::clamp(((x - xa) * (xb - xa) + (y - ya) * (yb - ya)) / (len * len), 0.0, 1.0);
    // At exactly one length (to rounding) the point is left out as well.
    if (std::hypot(x - xa - s * (xb - xa), y - ya - s * (yb - ya)) < len * std::sqrt(1.000001)) return false;
  }
  return std::lround(angle / (2.0 * std::numbers::pi)) == 1;
}

TEST(LatticeFieldPoints, AreTheLatticePointsInTheFluidClearOfTheBoundary) {
  struct Case {
    const char* name;
    ExampleModel model;
    double h;
  };
  std::vector<Case> cases;
  cases.push_back({"channel with 2 x 2 cylinders", orm::channel_model(2, 16, {}), 0.05});
  cases.push_back({"cavity, spacing not dividing the side", orm::cavity_model(40, {}), 0.07});
  cases.push_back({"cavity, lattice rows one element length off the walls", orm::cavity_model(40, {}), 0.05});
  cases.push_back({"Couette annulus about the origin", orm::couette_model(48, {}), 0.1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExampleModel& m = c.model;
    orm::place_lattice_field_points(m, c.h);
    ASSERT_GT(m.nfield(), 20);
    // Walk the whole lattice over the bounding box in the same order.
    double xmin = m.node_xy[0], xmax = xmin, ymin = m.node_xy[1], ymax = ymin;
    for (std::size_t i = 0; i < m.node_xy.size(); i += 2) {
      xmin = std::min(xmin, m.node_xy[i]), xmax = std::max(xmax, m.node_xy[i]);
      ymin = std::min(ymin, m.node_xy[i + 1]), ymax = std::max(ymax, m.node_xy[i + 1]);
    }
    std::vector<double> expected;
    for (long long j = std::ceil(ymin / c.h); j * c.h <= ymax; ++j)
      for (long long i = std::ceil(xmin / c.h); i * c.h <= xmax; ++i)
        if (kept_by_plain_rule(m, i * c.h, j * c.h)) expected.insert(expected.end(), {i * c.h, j * c.h});
    EXPECT_EQ(m.field_xy, expected);
    // Where the flow is known, every point carries its exact velocity.
    if (orm::has_exact_flow(m.kind)) {
      EXPECT_EQ(m.exact_uv.size(), m.field_xy.size());
    }
  }
}

TEST(LatticeFieldPoints, RejectsASpacingWithoutALatticeOrWithTooManyPoints) {
  ExampleModel m = orm::cavity_model(16, {});
  EXPECT_THROW(orm::place_lattice_field_points(m, 0.0), std::invalid_argument);
  EXPECT_THROW(orm::place_lattice_field_points(m, 1e-6), std::invalid_argument);
  EXPECT_EQ(orm::lattice_point_count(m, 0.25), 25);
}

// The default 2 x 1 channel with one radius, and a longer, higher one with
// radii drawn from a range: cylinders in the middle half, clear of each
// other and of the walls by half the larger radius.
TEST(RandomChannel, IsReproducibleWithItsCylindersApartInTheMiddleHalf) {
  const int n = 40, per = 16;
  const orm::RandomChannelOptions shapes[] = {{}, {6.0, 1.5, 0.05, 0.12}};
  for (const orm::RandomChannelOptions& shape : shapes) {
    SCOPED_TRACE(shape.length);
    const ExampleModel m = orm::random_channel_model(n, per, 7, {}, shape);
    EXPECT_EQ(orm::random_channel_model(n, per, 7, {}, shape).node_xy, m.node_xy);
    EXPECT_NE(orm::random_channel_model(n, per, 8, {}, shape).node_xy, m.node_xy);
    ASSERT_EQ(m.nelem(), 600 + n * per);
    EXPECT_LE(m.title.size(), 78u);
    const bool range = shape.radius_max > 0.0;
    std::vector<double> cx(n), cy(n), r(n);
    for (int c = 0; c < n; ++c) {
      // Centre of cylinder c: the mean of its nodes; every node at its radius,
      // every element clockwise (its normal points at the centre), at rest.
      for (int q = 0; q < per; ++q) {
        const int e = 600 + c * per + q, a = m.elem_nodes[2 * e] - 1;
        cx[c] += m.node_xy[2 * a] / per, cy[c] += m.node_xy[2 * a + 1] / per;
      }
      const int a0 = m.elem_nodes[2 * (600 + c * per)] - 1;
      r[c] = std::hypot(m.node_xy[2 * a0] - cx[c], m.node_xy[2 * a0 + 1] - cy[c]);
      if (range) {
        EXPECT_GE(r[c], shape.radius_min - 1e-14);
        EXPECT_LE(r[c], shape.radius_max + 1e-14);
      } else {
        EXPECT_NEAR(r[c], orm::random_channel_radius(n), 1e-14);
      }
      for (int q = 0; q < per; ++q) {
        const int e = 600 + c * per + q, a = m.elem_nodes[2 * e] - 1, b = m.elem_nodes[2 * e + 1] - 1;
        const double xa = m.node_xy[2 * a], ya = m.node_xy[2 * a + 1], xb = m.node_xy[2 * b], yb = m.node_xy[2 * b + 1];
        EXPECT_NEAR(std::hypot(xa - cx[c], ya - cy[c]), r[c], 1e-14);
        EXPECT_GT((yb - ya) * (cx[c] - xa) + (xa - xb) * (cy[c] - ya), 0.0) << "element " << e + 1;
        EXPECT_EQ(std::vector<double>(&m.elem_bc[4 * e], &m.elem_bc[4 * e + 4]), (std::vector<double>{1, 1, 0, 0}));
      }
      EXPECT_GE(cx[c] - r[c], 0.25 * shape.length - 1e-14);
      EXPECT_LE(cx[c] + r[c], 0.75 * shape.length + 1e-14);
      EXPECT_GE(cy[c] - r[c], 0.5 * r[c] - 1e-14);
      EXPECT_LE(cy[c] + r[c], shape.height - 0.5 * r[c] + 1e-14);
      for (int d = 0; d < c; ++d)
        EXPECT_GE(std::hypot(cx[c] - cx[d], cy[c] - cy[d]), r[c] + r[d] + 0.5 * std::max(r[c], r[d]) - 1e-12);
    }
    // The channel's corners and its outlet's pressure p = L - x.
    const int corner = 1 + static_cast<int>(std::lround(600 * shape.length / (2 * (shape.length + shape.height))));
    EXPECT_EQ(m.node_xy[2 * corner - 2], shape.length);
    EXPECT_EQ(m.node_xy[2 * corner - 1], 0.0);
    EXPECT_EQ(m.elem_bc[4 * (corner - 1) + 2], 0.0);
  }
}

}  // namespace
