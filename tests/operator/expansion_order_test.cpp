// The automatic expansion order gives an operator whose error against the
// dense matrix stays below the tolerance it was chosen for, on a channel
// with a hole and mixed boundary conditions (a model the error law was not
// measured on).
#include "operator/expansion_order.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "operator/operator_models.hpp"
#include "support/operator_plan.hpp"

namespace orm_test {
namespace {

TEST(AutomaticOrder, OperatorErrorStaysBelowTheTolerance) {
  LoopModel m;
  m.add_loop(rectangle_points(100, 25, 0.0, 4.0, 0.0, 1.0));
  m.add_loop(circle_points(90, 0.25, 1.7, 0.45, false));
  mix_codes(m, 12);
  const int n = static_cast<int>(m.elements.size());
  const std::vector<double> x = random_vector(2 * n, 41);
  std::vector<double> reference;
  for (const double tol : {1e-4, 1e-6, 1e-8, 1e-10}) {
    const int p = orm::automatic_expansion_order(tol);
    TestControl c = generous_control(n, 8, p, p);
    c.beta = 0.5;
    ModelBlock mb = make_model_block(m.nodes, m.elements, c);
    if (reference.empty()) reference = dense_times(dense_operator_of(mb.wb), x);
    std::vector<double> y(2 * n);
    apply_once(mb.wb, x, y);
    const double err = relative_error(y, reference);
    std::printf("[ figures  ] tol %.0e: order %d, operator error %.2e\n", tol, p, err);
    EXPECT_LT(err, tol) << "order " << p;
  }
  // The solver's own floor when tol is 0, and the bounds of the range.
  EXPECT_EQ(orm::automatic_expansion_order(0.0), orm::automatic_expansion_order(5.55e-14));
  EXPECT_EQ(orm::automatic_expansion_order(1.0), orm::smallest_automatic_order);
  EXPECT_EQ(orm::automatic_expansion_order(1e-30), orm::largest_automatic_order);
}

}  // namespace
}  // namespace orm_test
