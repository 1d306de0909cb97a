// Field points through the expansions: the same velocities, pressures and vorticities as
// direct summation to the accuracy of the expansions' order, wherever the
// points lie (between the bodies, outside the boundary's root square, on a
// node or an element), and the same bits for any number of threads.
#include "field/fast_field.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "field/field_velocities.hpp"
#include "operator/operator_models.hpp"

namespace {

// A channel with 3 x 3 cylinders, random boundary velocities and tractions.
struct FieldModel {
  orm_test::LoopModel loops = orm_test::channel_with_cylinders(3, 40);
  int nelem = static_cast<int>(loops.elements.size());
  std::vector<double> u = orm_test::random_vector(2 * static_cast<std::size_t>(nelem), 11);
  std::vector<double> t = orm_test::random_vector(2 * static_cast<std::size_t>(nelem), 12);
  orm::BoundarySolution solution() const { return {u, t}; }
};

// A 70 x 50 grid over more than the channel (some points outside the root
// square of the tree), a few points far away, a node and (up to rounding)
// the midpoint of an element.
std::vector<double> field_points(const orm_test::LoopModel& m) {
  std::vector<double> xy;
  for (int j = 0; j < 50; ++j)
    for (int i = 0; i < 70; ++i) xy.insert(xy.end(), {-0.4 + 2.3 * i / 69.0, -0.3 + 1.6 * j / 49.0});
  xy.insert(xy.end(), {12.0, -7.0, -30.0, 0.5, 0.75, 40.0});
  const orm_test::TestNode a = m.nodes[m.elements[250].a - 1], b = m.nodes[m.elements[250].b - 1];
  xy.insert(xy.end(), {a.x, a.y, 0.5 * (a.x + b.x), 0.5 * (a.y + b.y)});
  return xy;
}

orm::FieldPoints fast_values(const orm::WorkBlock& wb, const FieldModel& fm, const std::vector<double>& xy) {
  const orm::OperatorPlan plan = orm_test::operator_plan(wb);
  orm::FieldPoints f = orm::field_points_at(xy);
  orm::fast_field_values(plan, fm.solution(), f);
  return f;
}

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Largest difference over the largest value.
double max_relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d / max_abs(b);
}

TEST(FastField, AgreesWithDirectSummationToTheOrderOfTheExpansions) {
  const FieldModel fm;
  const std::vector<double> xy = field_points(fm.loops);
  const int nfield = static_cast<int>(xy.size() / 2);
  struct Order {
    int nexp;
    double tolerance;
  };
  for (const Order o : {Order{10, 1e-4}, Order{20, 1e-7}, Order{30, 1e-10}}) {
    SCOPED_TRACE(o.nexp);
    orm_test::TestControl control = orm_test::generous_control(fm.nelem, 8, o.nexp, o.nexp);
    control.visc = 0.3;
    const orm_test::ModelBlock mb = orm_test::make_model_block(fm.loops.nodes, fm.loops.elements, control);
    orm::FieldPoints direct = orm::field_points_at(xy);
    orm::field_velocities(orm::model_view(mb.wb), control.visc, fm.solution(), direct);
    const orm::FieldPoints fast = fast_values(mb.wb, fm, xy);
    const double dv = max_relative_difference(fast.uv, direct.uv), dp = max_relative_difference(fast.p, direct.p);
    const double dw = max_relative_difference(fast.w, direct.w);
    std::printf("[ nexp %d ] largest difference to direct summation: velocity %.2e, pressure %.2e, vorticity %.2e "
                "(of the largest)\n",
                o.nexp, dv, dp, dw);
    EXPECT_LT(dv, o.tolerance);
    EXPECT_LT(dp, o.tolerance);
    EXPECT_LT(dw, o.tolerance);
    // The node reports the boundary's values, exactly as direct summation does.
    const int node = nfield - 1;
    EXPECT_EQ(fast.velocity(node), direct.velocity(node));
    EXPECT_EQ(fast.pressure(node), direct.pressure(node));
    EXPECT_EQ(fast.vorticity(node), direct.vorticity(node));
  }
}

TEST(FastField, SameBitsOnOneTwoAndThreeThreads) {
  const FieldModel fm;
  const std::vector<double> xy = field_points(fm.loops);
  const orm_test::ModelBlock mb =
      orm_test::make_model_block(fm.loops.nodes, fm.loops.elements, orm_test::generous_control(fm.nelem, 8, 20, 20));
  const int threads_before = omp_get_max_threads();
  omp_set_num_threads(1);
  const orm::FieldPoints one = fast_values(mb.wb, fm, xy);
  for (const int threads : {2, 3}) {
    omp_set_num_threads(threads);
    const orm::FieldPoints many = fast_values(mb.wb, fm, xy);
    EXPECT_EQ(many.uv, one.uv) << threads << " threads";
    EXPECT_EQ(many.p, one.p) << threads << " threads";
    EXPECT_EQ(many.w, one.w) << threads << " threads";
  }
  omp_set_num_threads(threads_before);
}

// The switch between the two ways follows their cost: few points or few
// elements are summed directly, and so are small models (the bundled
// examples among them).
TEST(FastField, DirectSummationWhereItIsCheaper) {
  EXPECT_TRUE(orm::field_by_direct_summation(1624, 448));     // the many-cylinder example
  EXPECT_TRUE(orm::field_by_direct_summation(1000000, 5));
  EXPECT_TRUE(orm::field_by_direct_summation(20, 1000000));
  EXPECT_FALSE(orm::field_by_direct_summation(1624, 4000));
  EXPECT_FALSE(orm::field_by_direct_summation(2328, 67632));
  EXPECT_FALSE(orm::field_by_direct_summation(100600, 80514));
}

}  // namespace
