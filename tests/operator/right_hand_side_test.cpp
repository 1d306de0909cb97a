// The right-hand side: minus the operator under exchanged boundary-condition
// roles applied to the prescribed values; the model is left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/roles.hpp"
#include "operator/apply_operator.hpp"
#include "operator/dense_operator.hpp"
#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

// Checks form_right_hand_side on a small two-loop model, built anew for each test and code case.
// One test works out the product itself, through apply_operator and through a dense matrix, and
// compares the result with both. The other starts from dirty output vectors and expects zeros.
// Outputs are written into the work block's own u_bnd and t_bnd, so whatever must survive the call
// is copied first.
struct CodeCase {
  std::string name;
  bool mixed;              // codes drawn at random from 1.0, 2.0, 0.0, 3.0
  double type_x, type_y;   // otherwise these on every element
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

ModelBlock rhs_model(const CodeCase& cc, bool zero_values = false) {
  LoopModel m;
  m.add_loop(rectangle_points(60, 20, -1.0, 2.0, 0.0, 1.0));
  m.add_loop(circle_points(70, 0.3, 0.4, 0.5, false));
  mix_codes(m, 77);
  if (!cc.mixed) set_codes(m, cc.type_x, cc.type_y);
  if (zero_values)
    for (TestElement& e : m.elements) e.value_x = e.value_y = 0.0;
  TestControl c = generous_control(static_cast<int>(m.elements.size()), 6, 25, 25);
  c.visc = 0.9;
  c.alpha = 1.0;
  c.beta = 0.4;
  return make_model_block(m.nodes, m.elements, c);
}

class RightHandSide : public testing::TestWithParam<CodeCase> {};

TEST_P(RightHandSide, IsMinusTheExchangedOperatorOnThePrescribedValues) {
  ModelBlock mb = rhs_model(GetParam());
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  // A copy, since a span into the block would only be compared with itself at the end.
  const std::vector<double> bc_before(wb.elem_bc().begin(), wb.elem_bc().end());
  const orm::OperatorPlan plan = operator_plan(wb, std::size_t{1} << 40);

  // Prescribed values in tree order, and the exchanged operator by both routes.
  std::vector<double> v(2 * n);
  // Element numbers are 1-based and each has four entries, two codes and then two values: element
  // 3 has its values at 10 and 11. They go to slot j of the tree order, not slot e.
  for (int j = 0; j < n; ++j) {
    const int e = wb.elem_order()[j];
    v[2 * j] = bc_before[4 * (e - 1) + 2];
    v[2 * j + 1] = bc_before[4 * (e - 1) + 3];
  }
  const std::vector<std::uint8_t> exchanged = orm::exchanged_roles(plan.roles);
  const std::vector<double> a_exchanged = orm::dense_operator(plan.v.model, plan.v.tree, plan.v.eq, exchanged);
  std::vector<double> fast_exchanged(2 * n);
  orm::apply_operator(plan, exchanged, v, fast_exchanged);
  const std::vector<double> dense_exchanged = dense_times(a_exchanged, v);

  orm::form_right_hand_side(plan, wb.u_bnd(), wb.t_bnd());
  const std::vector<double> b(wb.u_bnd().begin(), wb.u_bnd().end());
  const std::vector<double> s(wb.t_bnd().begin(), wb.t_bnd().end());

  std::vector<double> minus_fast(2 * n), minus_dense(2 * n);
  for (int i = 0; i < 2 * n; ++i) {
    minus_fast[i] = -fast_exchanged[i];
    minus_dense[i] = -dense_exchanged[i];
  }
  // Exact equality can hold because negation does not round; the dense product sums differently
  // and gets a tolerance.
  EXPECT_EQ(b, minus_fast);
  EXPECT_EQ(s, fast_exchanged) << "the scratch vector keeps A'v";
  EXPECT_LT(relative_error(b, minus_dense), 1e-7);

  // The model's type codes and prescribed values are never changed, and the
  // leaf blocks are not touched.
  EXPECT_EQ(std::vector<double>(wb.elem_bc().begin(), wb.elem_bc().end()), bc_before);
  for (double x : wb.prec_blocks()) ASSERT_EQ(x, 0.0);
}

TEST_P(RightHandSide, ZeroPrescribedValuesGiveZero) {
  ModelBlock mb = rhs_model(GetParam(), true);
  const orm::WorkBlock& wb = mb.wb;
  // Nonzero filler exposes any entry that is added to or skipped instead of overwritten.
  std::fill(wb.u_bnd().begin(), wb.u_bnd().end(), 9.0);
  std::fill(wb.t_bnd().begin(), wb.t_bnd().end(), 9.0);
  orm::form_right_hand_side(operator_plan(wb), wb.u_bnd(), wb.t_bnd());
  // A negated zero passes too, as -0.0 equals 0.0.
  for (double v : wb.u_bnd()) ASSERT_EQ(v, 0.0);
  for (double v : wb.t_bnd()) ASSERT_EQ(v, 0.0);
}

// The zeros in the mixed case are placeholders, as set_codes is skipped there.
const CodeCase kCodeCases[] = {
    {"mixed_codes", true, 0.0, 0.0},
    {"all_velocities_prescribed", false, 1.0, 1.0},
    {"all_tractions_prescribed", false, 2.0, 2.0},
    {"unusual_traction_codes", false, 3.0, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Codes, RightHandSide, testing::ValuesIn(kCodeCases),
                         [](const testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orm_test
