// Elements in their normal-tangential frames: the operator's columns read
// the unknowns along each element's normal and tangent, its rows are the
// equations along them. On a channel with a hole, mixed type codes and runs
// of elements in their frames, the fast operator is the global operator of
// the same densities turned (two applications in x and y: all velocities,
// all tractions), and agrees with the dense matrix; the leaf blocks are its
// diagonal blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/roles.hpp"
#include "operator/apply_operator.hpp"
#include "operator/operator_models.hpp"
#include "precond/leaf_blocks.hpp"

namespace orm_test {
namespace {

struct FramedModel {
  ModelBlock mb;
  std::vector<std::uint8_t> frames;
};

// Runs of seven elements in their frames, seven in x and y, along the
// channel's walls and the hole.
FramedModel framed_channel(double beta) {
  LoopModel m;
  m.add_loop(rectangle_points(100, 25, 0.0, 4.0, 0.0, 1.0));
  m.add_loop(circle_points(90, 0.25, 1.7, 0.45, false));
  mix_codes(m, 12);
  TestControl c = generous_control(static_cast<int>(m.elements.size()), 8, 20, 20);
  c.visc = 0.7;
  c.alpha = 0.8;
  c.beta = beta;
  FramedModel f{make_model_block(m.nodes, m.elements, c), {}};
  for (std::size_t e = 0; e < m.elements.size(); ++e) f.frames.push_back((e / 7) % 2 == 0 ? 1 : 0);
  return f;
}

TEST(FramedOperator, IsTheGlobalOperatorOfTheTurnedDensities) {
  FramedModel f = framed_channel(0.5);
  const orm::WorkBlock& wb = f.mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * static_cast<std::size_t>(n), 41);
  const orm::OperatorPlan global = operator_plan(wb);
  const orm::ModelView model = operator_views(wb, f.frames).model;
  const std::vector<std::uint8_t> roles = orm::unknown_roles(model);

  // The velocity and traction densities of every element in global axes.
  std::vector<double> u(x.size(), 0.0), t(x.size(), 0.0);
  for (int p = 1; p <= n; ++p) {
    const int e = wb.elem_order()[p - 1];
    const std::uint8_t r = roles[e - 1];
    const orm::cplx d = orm::pair_at(std::span<const double>(x), p);
    orm::cplx tp((r & orm::traction_x) ? d.real() : 0.0, (r & orm::traction_y) ? d.imag() : 0.0);
    orm::cplx up = d - tp;
    if (f.frames[e - 1]) {
      tp = orm::frame_to_global(tp, model.normal(e));
      up = orm::frame_to_global(up, model.normal(e));
    }
    orm::set_pair(u, p, up);
    orm::set_pair(t, p, tp);
  }
  const std::vector<std::uint8_t> velocities(n, 0), tractions(n, orm::traction_x | orm::traction_y);
  std::vector<double> yu(x.size()), yt(x.size()), expected(x.size());
  orm::apply_operator(global, velocities, u, yu);
  orm::apply_operator(global, tractions, t, yt);
  for (int p = 1; p <= n; ++p) {
    const int e = wb.elem_order()[p - 1];
    const orm::cplx y = orm::pair_at(std::span<const double>(yu), p) + orm::pair_at(std::span<const double>(yt), p);
    orm::set_pair(expected, p, f.frames[e - 1] ? orm::global_to_frame(y, model.normal(e)) : y);
  }
  // With and without the near-field store.
  for (const std::size_t budget : {std::size_t{0}, std::size_t{1} << 30}) {
    std::vector<double> y(x.size());
    orm::apply_operator(operator_plan(wb, budget, f.frames), x, y);
    EXPECT_LT(relative_error(y, expected), 1e-13) << "near-field store budget " << budget;
  }
}

TEST(FramedOperator, AgreesWithTheDenseMatrixWhoseDiagonalBlocksAreTheLeafBlocks) {
  FramedModel f = framed_channel(0.35);
  const orm::WorkBlock& wb = f.mb.wb;
  const int n = wb.nelem();
  const std::vector<double> a = dense_operator_of(wb, f.frames);
  const std::vector<double> x = random_vector(2 * static_cast<std::size_t>(n), 43);
  std::vector<double> y(x.size());
  const orm::OperatorPlan plan = operator_plan(wb, std::size_t{1} << 30, f.frames);
  orm::apply_operator(plan, x, y);
  EXPECT_LT(relative_error(y, dense_times(a, x)), 1e-8);

  orm::assemble_leaf_blocks(plan, orm::leaf_blocks(wb));
  const std::size_t ld = 2 * static_cast<std::size_t>(n);
  const auto table = wb.leaf_table();
  for (int k = 1; k <= table[0]; ++k) {
    const int cell = table[3 * k - 2], c = wb.cell_count()[cell - 1], first = wb.cell_first()[cell - 1];
    const double* block = &wb.prec_blocks()[table[3 * k - 1] - 1];
    for (int col = 0; col < 2 * c; ++col)
      for (int row = 0; row < 2 * c; ++row)
        ASSERT_EQ(block[col * 2 * c + row], a[(2 * (first - 1) + col) * ld + 2 * (first - 1) + row])
            << "leaf " << k << " row " << row << " column " << col;
  }
}

}  // namespace
}  // namespace orm_test
