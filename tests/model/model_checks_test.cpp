// The checks of a model's geometry before the solve: a wrong orientation is
// an error naming the contours, the other mistakes are warnings naming the
// elements or field points and the fix.
#include "model/model_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/geometry.hpp"

namespace {

// A model assembled polygon after polygon (nodes and elements numbered in
// order), all codes 1 unless changed.
struct Model {
  std::vector<double> node_xy, elem_mid, elem_normal, elem_bc, field_xy;
  std::vector<int> elem_nodes;
  double beta = 0.0;

  Model& polygon(const std::vector<double>& xy) {
    const int first = static_cast<int>(node_xy.size() / 2) + 1, m = static_cast<int>(xy.size() / 2);
    node_xy.insert(node_xy.end(), xy.begin(), xy.end());
    for (int i = 0; i < m; ++i) elem_nodes.insert(elem_nodes.end(), {first + i, first + (i + 1) % m});
    elem_bc.resize(2 * elem_nodes.size(), 1.0);
    return *this;
  }
  // A regular polygon of n sides about (cx, cy).
  Model& circle(double cx, double cy, double r, int n, bool ccw) {
    std::vector<double> p;
    for (int i = 0; i < n; ++i) {
      const double a = (ccw ? 1 : -1) * 2 * M_PI * i / n;
      p.insert(p.end(), {cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return polygon(p);
  }
  Model& point(double x, double y) {
    field_xy.insert(field_xy.end(), {x, y});
    return *this;
  }
  orm::ModelCheck check() {
    const int n = static_cast<int>(elem_nodes.size() / 2);
    elem_mid.assign(2 * n, 0.0);
    elem_normal.assign(2 * n, 0.0);
    elem_bc.resize(4 * n, 1.0);
    const orm::ModelView v{n, node_xy, elem_nodes, elem_mid, elem_normal, elem_bc};
    orm::compute_element_geometry(v, "input.dat");
    return orm::check_model(v, field_xy, beta, "input.dat");
  }
};

bool has_warning(const orm::ModelCheck& c, const std::string& part) {
  for (const std::string& w : c.warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

TEST(ModelChecks, OrientationOfTheContours) {
  struct Case {
    const char* name;
    Model model;
    std::string error;   // a part of the message, empty: none
  };
  const Case cases[] = {
      {"body in the fluid", Model().circle(0, 0, 2, 24, true).circle(0.3, 0, 0.5, 12, false), ""},
      {"exterior flow past a body", Model().circle(0, 0, 0.5, 12, false), ""},
      {"exterior flow past two bodies", Model().circle(0, 0, 0.5, 12, false).circle(3, 0, 0.5, 12, false), ""},
      {"two separate fluid regions", Model().circle(0, 0, 1, 12, true).circle(5, 0, 1, 12, true), ""},
      {"body counter-clockwise",
       Model().circle(0, 0, 2, 24, true).circle(0.3, 0, 0.5, 12, true),
       " input.dat: contour 2 (elements 25-36) lies inside contour 1 (elements 1-24) and runs counter-clockwise "
       "like it; a body in the fluid must run clockwise"},
      {"everything reversed",
       Model().circle(0, 0, 2, 24, false).circle(0.3, 0, 0.5, 12, true),
       "contour 2 (elements 25-36) lies inside contour 1 (elements 1-24), which runs clockwise and so bounds a "
       "body"},
      {"a contour inside a body",
       Model().circle(0, 0, 2, 24, true).circle(0, 0, 1, 12, false).circle(0.2, 0, 0.3, 8, false),
       "contour 3 (elements 37-44) lies inside contour 2 (elements 25-36), which runs clockwise"},
      {"a body outside the outer boundary",
       Model().circle(0, 0, 1, 12, true).circle(4, 0, 0.5, 8, false),
       "contour 2 (elements 13-20) runs clockwise (a body, the fluid outside it) but lies outside contour 1"},
      {"three bodies counter-clockwise",
       Model().circle(0, 0, 4, 24, true).circle(-2, 0, 0.5, 8, true).circle(0, 0, 0.5, 8, true).circle(2, 0, 0.5, 8,
                                                                                                       true),
       "(2 further contours have a fault of this kind)"},
  };
  for (Case c : cases) {
    const orm::ModelCheck check = c.model.check();
    if (c.error.empty())
      EXPECT_EQ(check.error, "") << c.name;
    else
      EXPECT_NE(check.error.find(c.error), std::string::npos) << c.name << "\n" << check.error;
  }
}

TEST(ModelChecks, OpenContourNamesTheNode) {
  Model m;
  m.circle(0, 0, 2, 8, true).circle(0, 0, 0.5, 8, false);
  m.elem_nodes[2 * 10 - 1] = 13;   // element 10 ends on node 13 instead of 11: a gap
  const orm::ModelCheck check = m.check();
  EXPECT_EQ(check.error, "");
  // Node 13 now ends two elements (and node 11 none): the first in element order is named.
  EXPECT_TRUE(has_warning(check, " input.dat: warning: contour 2 (elements 9-16) is not closed: node 13 ends "
                                 "elements 10 and 12 and starts element 13"))
      << check.warnings.front();
}

TEST(ModelChecks, TypeCodesOtherThanOneOrTwo) {
  Model m;
  m.circle(0, 0, 1, 8, true);
  m.elem_bc[4 * 3 - 3] = 0.0;   // element 3: "1,0" read as the codes 1 and 0
  m.elem_bc[4 * 5 - 4] = 1.5;
  const orm::ModelCheck check = m.check();
  EXPECT_TRUE(has_warning(check, "warning: 2 elements have a type code other than 1 (velocity prescribed) or 2 "
                                 "(traction prescribed), the first is element 3 (type x 1, type y 0)"));
  m.elem_bc.assign(m.elem_bc.size(), 2.0);
  EXPECT_FALSE(has_warning(m.check(), "type code"));
}

TEST(ModelChecks, FieldPointsOutsideTheFluid) {
  Model m;
  m.circle(0, 0, 2, 32, true).circle(0.5, 0, 0.5, 16, false);
  // In the fluid, in the body, outside, on a node of the outer boundary, on a node of the body.
  m.point(-1, 0).point(0.5, 0.1).point(3, 0).point(2, 0).point(1, 0);
  const orm::ModelCheck check = m.check();
  EXPECT_EQ(check.inside_fluid, (std::vector<std::uint8_t>{1, 0, 0, 1, 1}));
  EXPECT_TRUE(has_warning(check, "warning: 2 field points lie outside the fluid (inside a body or outside the outer "
                                 "boundary), the first is field point 2 at (0.5, 0.1)"));
  // Past a body in an unbounded fluid: only the points inside it.
  Model exterior;
  exterior.circle(0, 0, 1, 16, false).point(0, 0).point(5, 5);
  EXPECT_EQ(exterior.check().inside_fluid, (std::vector<std::uint8_t>{0, 1}));
}

// The report's force (elements 601 on) is warned about only in models laid
// out for it, with a contour of exactly 600 elements, whose elements 601 on
// are not whole contours.
TEST(ModelChecks, ReportedForceAndWholeContours) {
  const orm::Contours none;
  EXPECT_EQ(orm::body_range_warning(none, 40, "input.dat"), "");
  // 600 outer elements, then a body: whole contours, no warning.
  Model right;
  right.circle(0, 0, 2, 600, true).circle(0, 0, 0.5, 30, false);
  EXPECT_FALSE(has_warning(right.check(), "output_bodies.csv"));
  // The body first: elements 601-630 are a part of the outer boundary.
  Model body_first;
  body_first.circle(0, 0, 0.5, 30, false).circle(0, 0, 2, 600, true);
  EXPECT_TRUE(has_warning(body_first.check(),
                          "warning: the report's total force sums elements 601-630, which are not whole contours: "
                          "contour 2 (elements 31-630) has 30 of its 600 elements among them"));
  // An outer boundary of another count (an imported model): no layout to break.
  Model imported;
  imported.circle(0, 0, 2, 450, true).circle(0, 0, 0.5, 200, false);
  EXPECT_FALSE(has_warning(imported.check(), "output_bodies.csv"));
}

TEST(ModelChecks, ContoursOfFewElementsAreNamed) {
  Model m;
  m.circle(0, 0, 2, 64, true).circle(-1, 0, 0.3, 8, false).circle(1, 0, 0.3, 4, false).circle(0, 1, 0.2, 5, false);
  EXPECT_TRUE(has_warning(m.check(), "warning: contour 3 (elements 73-76) is a closed contour of only 4 elements: "
                                     "the force and torque on it are resolved coarsely"));
  EXPECT_TRUE(has_warning(m.check(), "give every closed contour at least 8 elements, 24 or more for a force within a "
                                     "percent (1 further contour has fewer than 8)"));
  Model enough;
  enough.circle(0, 0, 2, 64, true).circle(0, 0, 0.3, 8, false);
  EXPECT_FALSE(has_warning(enough.check(), "closed contour of only"));
}

// Two bodies that cross are named as crossing, with the place, not as one
// inside the other; a body across the outer boundary likewise.
TEST(ModelChecks, CrossingContoursStopNamingWhereTheyMeet) {
  Model bodies;
  bodies.circle(0, 0, 4, 64, true).circle(0, 0, 1, 32, false).circle(1.5, 0, 1, 32, false);
  const orm::ModelCheck c = bodies.check();
  EXPECT_NE(c.error.find(" input.dat: contour 2 (elements 65-96) and contour 3 (elements 97-128) cross or touch: "
                         "element 68 meets element 109 at (0.75, -0.65484"),
            std::string::npos)
      << c.error;
  EXPECT_NE(c.error.find("move or shrink one of them (1 further pair of elements meets)"), std::string::npos) << c.error;
  Model through_the_wall;
  through_the_wall.circle(0, 0, 2, 64, true).circle(2, 0, 0.5, 16, false);
  EXPECT_NE(through_the_wall.check().error.find("contour 1 (elements 1-64) and contour 2 (elements 65-80) cross"),
            std::string::npos);
  Model apart;
  apart.circle(0, 0, 4, 64, true).circle(-1.2, 0, 1, 32, false).circle(1.2, 0, 1, 32, false);
  EXPECT_EQ(apart.check().error, "");
}

TEST(ModelChecks, BetaAgainstTheElementLength) {
  Model m;
  m.circle(0, 0, 1, 64, true);   // elements about 0.098 long
  m.beta = 0.5;   // 5 element lengths
  EXPECT_FALSE(has_warning(m.check(), "beta"));
  m.beta = 1.5;
  EXPECT_TRUE(has_warning(m.check(), "warning: beta = 1.5 is 15.3 times the median element length"));
  m.beta = 0.01;
  EXPECT_FALSE(has_warning(m.check(), "beta"));
}

}  // namespace
