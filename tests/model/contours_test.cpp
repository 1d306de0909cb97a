// Contours from the connectivity: which elements form one, whether it is
// closed, its orientation and measures, and the force and torque of the
// fluid on it.
#include "model/contours.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/geometry.hpp"

namespace {

// A model assembled polygon by polygon; each polygon's nodes are numbered
// after the earlier ones and its elements are placed at the element numbers
// given (so contours may interleave in the numbering).
struct PolygonModel {
  std::vector<double> node_xy, elem_mid, elem_normal, elem_bc;
  std::vector<int> elem_nodes;

  void add_polygon(const std::vector<double>& xy, const std::vector<int>& numbers) {
    const int first = static_cast<int>(node_xy.size() / 2) + 1, m = static_cast<int>(xy.size() / 2);
    node_xy.insert(node_xy.end(), xy.begin(), xy.end());
    for (int i = 0; i < m; ++i) {
      const std::size_t e = static_cast<std::size_t>(numbers[i]);
      if (elem_nodes.size() < 2 * e) elem_nodes.resize(2 * e, 0);
      elem_nodes[2 * e - 2] = first + i;
      elem_nodes[2 * e - 1] = first + (i + 1) % m;
    }
  }
  orm::ModelView view() {
    const int n = static_cast<int>(elem_nodes.size() / 2);
    elem_mid.assign(2 * n, 0.0);
    elem_normal.assign(2 * n, 0.0);
    elem_bc.assign(4 * n, 1.0);
    const orm::ModelView v{n, node_xy, elem_nodes, elem_mid, elem_normal, elem_bc};
    orm::compute_element_geometry(v, "test");
    return v;
  }
};

// The square of side 2 about (cx, cy), counter-clockwise or clockwise.
std::vector<double> square(double cx, double cy, bool ccw) {
  std::vector<double> p{cx - 1, cy - 1, cx + 1, cy - 1, cx + 1, cy + 1, cx - 1, cy + 1};
  if (!ccw) p = {cx - 1, cy - 1, cx - 1, cy + 1, cx + 1, cy + 1, cx + 1, cy - 1};
  return p;
}

TEST(Contours, FoundFromSharedNodesInAnyNumbering) {
  PolygonModel m;
  // The body's elements 2, 4, 6, 8 interleave with the outer boundary's 1, 3, 5, 7.
  m.add_polygon({-4, -4, 4, -4, 4, 4, -4, 4}, {1, 3, 5, 7});
  m.add_polygon(square(0.5, 0.25, false), {8, 2, 6, 4});
  const orm::Contours c = orm::find_contours(m.view());
  ASSERT_EQ(c.count(), 2);
  EXPECT_EQ(c.contour_of, (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(std::vector<int>(c.elements_of(2).begin(), c.elements_of(2).end()), (std::vector<int>{2, 4, 6, 8}));
  const orm::Contour& outer = c.list[0];
  const orm::Contour& body = c.list[1];
  EXPECT_EQ(outer.first_element, 1);
  EXPECT_EQ(body.first_element, 2);
  EXPECT_TRUE(outer.closed && body.closed);
  EXPECT_EQ(orm::orientation(outer), 1);
  EXPECT_EQ(orm::orientation(body), -1);
  EXPECT_DOUBLE_EQ(outer.signed_area, 64.0);
  EXPECT_DOUBLE_EQ(body.signed_area, -4.0);
  EXPECT_DOUBLE_EQ(body.length, 8.0);
  EXPECT_DOUBLE_EQ(body.cx, 0.5);
  EXPECT_DOUBLE_EQ(body.cy, 0.25);
}

TEST(Contours, GapsBranchesAndReversedElementsAreOpen) {
  struct Case {
    const char* name;
    std::vector<int> elem_nodes;   // on the 4 nodes of a square
    bool closed;
  };
  const Case cases[] = {
      {"closed", {1, 2, 2, 3, 3, 4, 4, 1}, true},
      {"gap: element 2 ends on node 4", {1, 2, 2, 4, 3, 4, 4, 1}, false},
      {"element 3 reversed", {1, 2, 2, 3, 4, 3, 4, 1}, false},
      {"a slit there and back", {1, 2, 2, 1, 3, 4, 4, 3}, true},
  };
  for (const Case& k : cases) {
    PolygonModel m;
    m.node_xy = {0, 0, 1, 0, 1, 1, 0, 1};
    m.elem_nodes = k.elem_nodes;
    const orm::Contours c = orm::find_contours(m.view());
    for (const orm::Contour& ct : c.list) EXPECT_EQ(ct.closed, k.closed) << k.name;
  }
  // The slits enclose nothing: no orientation.
  PolygonModel slits;
  slits.node_xy = {0, 0, 1, 0, 1, 1, 0, 1};
  slits.elem_nodes = {1, 2, 2, 1, 3, 4, 4, 3};
  const orm::Contours c = orm::find_contours(slits.view());
  ASSERT_EQ(c.count(), 2);
  EXPECT_EQ(orm::orientation(c.list[0]), 0);
}

TEST(Contours, ElementRunsText) {
  const std::vector<int> one{7}, run{601, 602, 603}, runs{1, 2, 5, 9, 10, 11, 20, 30, 31};
  EXPECT_EQ(orm::element_runs_text(one), "element 7");
  EXPECT_EQ(orm::element_runs_text(run), "elements 601-603");
  EXPECT_EQ(orm::element_runs_text(runs), "elements 1-2, 5, 9-11 and 2 more runs");
}

// Tractions whose force and torque are known: a uniform traction t on a
// contour of length L gives -t L and no torque about the centroid; a
// tangential traction s along the square of side 2 about the origin gives
// the torque -s times 4 sides x (arm 1 x length 2).
TEST(Contours, ForceAndTorqueOfTheFluid) {
  PolygonModel m;
  m.add_polygon(square(3.0, -2.0, true), {1, 2, 3, 4});
  m.add_polygon(square(0.0, 0.0, true), {5, 6, 7, 8});
  const orm::ModelView v = m.view();
  const orm::Contours c = orm::find_contours(v);
  std::vector<double> u(16), t(16);
  for (int e = 1; e <= 4; ++e) orm::set_pair(t, e, {0.5, -1.5});
  const double s = 0.75;
  // Unit tangent of the element: the normal turned counter-clockwise.
  for (int e = 5; e <= 8; ++e) orm::set_pair(t, e, s * orm::cplx(0.0, 1.0) * v.normal(e));
  const std::vector<orm::ContourLoad> f = orm::contour_loads(c, v, orm::BoundarySolution{u, t});
  EXPECT_DOUBLE_EQ(f[0].fx, -4.0);
  EXPECT_DOUBLE_EQ(f[0].fy, 12.0);
  EXPECT_NEAR(f[0].torque, 0.0, 1e-14);
  EXPECT_NEAR(f[1].fx, 0.0, 1e-15);
  EXPECT_NEAR(f[1].fy, 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(f[1].torque, -8.0 * s);
}

}  // namespace
