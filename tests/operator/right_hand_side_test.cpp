// The right-hand side: minus the operator under exchanged boundary-condition
// roles applied to the prescribed values, with the codes restored afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator/apply_operator.hpp"
#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

struct CodeCase {
  std::string name;
  bool mixed;              // codes drawn at random from 1.0, 2.0, 0.0, 3.0
  double type_x, type_y;   // otherwise these on every element
};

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

// The type codes with the roles exchanged: 1.0 -> 2.0, anything else -> 1.0.
void swap_roles(const orm::WorkBlock& wb) {
  const auto bc = wb.elem_bc();
  for (int e = 0; e < wb.nelem(); ++e)
    for (int d = 0; d < 2; ++d) bc[4 * e + d] = bc[4 * e + d] == 1.0 ? 2.0 : 1.0;
}

class RightHandSide : public testing::TestWithParam<CodeCase> {};

TEST_P(RightHandSide, IsMinusTheSwappedOperatorOnThePrescribedValues) {
  ModelBlock mb = rhs_model(GetParam());
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> bc_before(wb.elem_bc().begin(), wb.elem_bc().end());

  // Prescribed values in tree order, and the swapped operator by both routes.
  std::vector<double> v(2 * n);
  for (int j = 0; j < n; ++j) {
    const int e = wb.elem_order()[j];
    v[2 * j] = bc_before[4 * (e - 1) + 2];
    v[2 * j + 1] = bc_before[4 * (e - 1) + 3];
  }
  swap_roles(wb);
  const std::vector<double> a_swapped = dense_operator(wb);
  std::vector<double> fast_swapped(2 * n);
  orm::apply_operator(0, v, fast_swapped, wb);
  swap_roles(wb);
  const std::vector<double> dense_swapped = dense_times(a_swapped, v);

  orm::form_right_hand_side(wb, wb.u_bnd(), wb.t_bnd());
  const std::vector<double> b(wb.u_bnd().begin(), wb.u_bnd().end());
  const std::vector<double> s(wb.t_bnd().begin(), wb.t_bnd().end());

  std::vector<double> minus_fast(2 * n), minus_dense(2 * n);
  for (int i = 0; i < 2 * n; ++i) {
    minus_fast[i] = -fast_swapped[i];
    minus_dense[i] = -dense_swapped[i];
  }
  EXPECT_EQ(b, minus_fast);
  EXPECT_EQ(s, fast_swapped) << "the scratch vector keeps A'v";
  EXPECT_LT(relative_error(b, minus_dense), 1e-7);

  // Codes restored: 1.0 and 2.0 as they were, every other code reads 2.0;
  // the prescribed values are untouched.
  const auto bc = wb.elem_bc();
  for (int e = 0; e < n; ++e) {
    for (int d = 0; d < 2; ++d) {
      const double before = bc_before[4 * e + d];
      EXPECT_EQ(bc[4 * e + d], before == 1.0 ? 1.0 : 2.0) << "element " << e + 1;
      EXPECT_EQ(bc[4 * e + 2 + d], bc_before[4 * e + 2 + d]);
    }
  }

  // The leaf blocks left behind describe the exchanged roles.
  const std::size_t ld = 2 * static_cast<std::size_t>(n);
  const auto t = wb.leaf_table();
  for (int k = 1; k <= t[0]; ++k) {
    const int cell = t[3 * k - 2], offset = t[3 * k - 1];
    const int c = wb.cell_count()[cell - 1], f = wb.cell_first()[cell - 1];
    for (int col = 0; col < 2 * c; ++col)
      for (int row = 0; row < 2 * c; ++row)
        ASSERT_EQ(wb.prec_blocks()[offset - 1 + col * 2 * c + row],
                  a_swapped[(2 * (f - 1) + col) * ld + 2 * (f - 1) + row]);
  }
}

TEST_P(RightHandSide, ZeroPrescribedValuesGiveZero) {
  ModelBlock mb = rhs_model(GetParam(), true);
  const orm::WorkBlock& wb = mb.wb;
  std::fill(wb.u_bnd().begin(), wb.u_bnd().end(), 9.0);
  std::fill(wb.t_bnd().begin(), wb.t_bnd().end(), 9.0);
  orm::form_right_hand_side(wb, wb.u_bnd(), wb.t_bnd());
  for (double v : wb.u_bnd()) ASSERT_EQ(v, 0.0);
  for (double v : wb.t_bnd()) ASSERT_EQ(v, 0.0);
}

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
