// The two-level preconditioner: exact on its coarse space when E is the
// Galerkin matrix of the operator, an assembled E close to that one, and a
// many-body channel solved in few iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/views.hpp"
#include "model/roles.hpp"
#include "operator/operator_models.hpp"
#include "precond/leaf_blocks.hpp"
#include "precond/two_level.hpp"
#include "solver/boundary_system.hpp"

namespace orm {
namespace {

using orm_test::channel_control;
using orm_test::LoopModel;

double norm(std::span<const double> v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// P^-1 (B Z c) - Z c relative to Z c, for random c, where B is the operator
// the preconditioner's correction step uses.
double coarse_space_defect(const OperatorPlan& plan, const LeafBlocks& blocks, TwoLevel& tl, std::uint32_t seed) {
  const std::size_t n = 2 * static_cast<std::size_t>(plan.v.model.nelem);
  const std::vector<double> c = orm_test::random_vector(static_cast<std::size_t>(tl.space.ndof), seed);
  std::vector<double> zc(n), r(n), z(n);
  coarse_prolong(tl.space, c, zc);
  if (tl.full_operator)
    apply_operator(plan, zc, r);
  else
    apply_coarse_operator(tl.space, tl.op, plan.v.model, plan.v.eq, c, r);
  two_level_solve(tl, plan, blocks, r, z);
  for (std::size_t i = 0; i < n; ++i) z[i] -= zc[i];
  return norm(z) / norm(zc);
}

TEST(TwoLevel, ExactOnTheCoarseSpace) {
  const LoopModel m = orm_test::channel_with_cylinders(2, 24);
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, channel_control(m, 20));
  const WorkBlock& wb = mb.wb;
  const std::size_t n = 2 * static_cast<std::size_t>(wb.nelem());
  const OperatorPlan plan = orm_test::operator_plan(wb, std::size_t{1} << 40);
  const LeafBlocks blocks = leaf_blocks(wb);
  assemble_leaf_blocks(plan, blocks);
  factor_leaf_blocks(blocks, plan.v.tree, plan.v.model, plan.v.eq.beta);

  // With the fast operator itself and E = Z^T A Z from one application per
  // column, and with the coarse operator A_c and E = Z^T A_c Z.
  TwoLevelOptions full;
  full.full_operator = true;
  TwoLevel exact = setup_two_level(plan, full);
  TwoLevel production = setup_two_level(plan, TwoLevelOptions{});
  ASSERT_TRUE(exact.active && production.active);
  ASSERT_GT(exact.space.ndof, 8);
  for (std::uint32_t seed : {1u, 2u}) {
    EXPECT_LT(coarse_space_defect(plan, blocks, exact, seed), 1e-9) << "seed " << seed;
    EXPECT_LT(coarse_space_defect(plan, blocks, production, seed), 1e-9) << "seed " << seed;
  }

  // Z has orthonormal columns, so Z^T Z c = c.
  const std::vector<double> c = orm_test::random_vector(static_cast<std::size_t>(exact.space.ndof), 4);
  std::vector<double> back(c.size()), zc(n), a_zc(n), ac_zc(n);
  coarse_prolong(exact.space, c, zc);
  coarse_restrict(exact.space, zc, back);
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(back[i], c[i], 1e-12);

  // How close the production coarse operator and matrix are to the fast
  // operator's: A_c Z c against A Z c, Z^T A_c Z against Z^T A Z.
  apply_operator(plan, zc, a_zc);
  apply_coarse_operator(production.space, production.op, plan.v.model, plan.v.eq, c, ac_zc);
  const double op_diff = orm_test::relative_error(ac_zc, a_zc);
  const std::vector<double> e_exact = coarse_matrix_by_operator(exact.space, plan);
  const std::vector<double> e_prod = coarse_matrix(production.space, production.op);
  const double e_diff = orm_test::relative_error(e_prod, e_exact);
  std::printf("[ coarse dim %d ] A_c Z c against A Z c: %.2e; Z^T A_c Z against Z^T A Z: %.2e\n",
              exact.space.ndof, op_diff, e_diff);
  EXPECT_LT(op_diff, 1e-4);
  EXPECT_LT(e_diff, 1e-4);
}

TEST(TwoLevel, CloseBlocksThroughChunkSeriesAgreeWithExactIntegration) {
  // Large groups on one finely cut cylinder and the walls: inside a close
  // pair of groups most pairs of member runs are far apart against their
  // size and go through the series. A few dozen members per group take
  // chunks and runs of two; over a hundred, runs over three levels and more.
  // A separation of 0 integrates every pair exactly.
  struct Case {
    int cylinder_elements, cap, members_at_least;
  };
  for (const Case c : {Case{400, 40, 30}, Case{2000, 60, 100}}) {
    const LoopModel m = orm_test::channel_with_cylinders(1, c.cylinder_elements);
    orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, channel_control(m, 20));
    const std::vector<std::uint8_t> roles = unknown_roles(model_view(mb.wb));
    const CoarseSpace cs = build_coarse_space(model_view(mb.wb), tree_view(mb.wb), roles, c.cap);
    ASSERT_LT(cs.ngroup, static_cast<int>(m.elements.size()) / c.members_at_least);
    CoarseMatrixOptions all_exact;
    all_exact.chunk_separation = 0.0;
    const CoarseOperator series = build_coarse_operator(cs, model_view(mb.wb), equation_constants(mb.wb), {});
    const CoarseOperator exact = build_coarse_operator(cs, model_view(mb.wb), equation_constants(mb.wb), all_exact);
    ASSERT_EQ(series.close_values.size(), exact.close_values.size());
    const double diff = orm_test::relative_error(series.close_values, exact.close_values);
    std::printf("[ %d groups ] close blocks through series against exact: %.2e\n", cs.ngroup, diff);
    EXPECT_GT(diff, 0.0);   // the series were used
    // Order at most 20 at a ratio of radii to distance below 0.7 for the
    // chunks (2.4e-8 and 9.7e-7 with chunks alone); longer runs only where
    // order 20 reaches 1e-6.
    EXPECT_LT(diff, 5e-6);
  }
}

TEST(TwoLevel, CoarseDimensionStaysWithinTheCap) {
  // 36 bodies and the walls: whole contours with rotation fit a cap of 120
  // columns, without rotation one of 90; below that the groups are cells.
  const LoopModel m = orm_test::channel_with_cylinders(6, 16);
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, channel_control(m, 20));
  const std::vector<std::uint8_t> roles = unknown_roles(model_view(mb.wb));
  for (const int cap : {2000, 400, 120, 90, 60, 3}) {
    const CoarseSpace cs = build_coarse_space(model_view(mb.wb), tree_view(mb.wb), roles, cap);
    EXPECT_LE(cs.ndof, std::max(cap, 3)) << "cap " << cap;
    EXPECT_EQ(cs.group_start.back(), mb.wb.nelem());
    if (cap == 120) {
      EXPECT_TRUE(cs.by_contour);
    }
    if (cap == 90) {
      EXPECT_TRUE(cs.by_contour);
      EXPECT_EQ(cs.ndof, 2 * cs.ngroup);
    }
    if (cap == 60) {
      EXPECT_FALSE(cs.by_contour);
    }
  }
}

TEST(TwoLevel, SixteenBodiesConvergeInFewIterations) {
  // The leaf blocks alone need about 130 iterations here (kdim 20, beta 0.1).
  const LoopModel m = orm_test::channel_with_cylinders(4, 40);
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, channel_control(m, 20));
  SystemOptions options;
  options.preconditioner = PreconditionerKind::two_level;
  BoundarySystem sys = build_boundary_system(mb.wb, options);
  const GmresResult r = solve(sys, run_solve_options(sys, Report{nullptr, nullptr}));
  std::printf("[ 16 bodies, kdim 20 ] two-level: %d iterations\n", r.iter);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_LE(r.iter, 40);
}

}  // namespace
}  // namespace orm
