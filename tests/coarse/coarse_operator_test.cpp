// The coarse operator on its own: its cluster hierarchy meets every pair of
// groups exactly once (far through the series of some pair of clusters, or
// close through a stored block), so every pair of elements is counted once;
// and A_c Z c agrees with the fast operator applied to Z c.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"
#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

struct HundredBodies {
  ModelBlock mb;
  orm::OperatorPlan plan;
  orm::CoarseSpace cs;
  orm::CoarseOperator op;
};

// A channel holding 10 x 10 cylinders of 12 elements, with a coarse space
// of whole contours (one group per body and a few for the walls).
HundredBodies hundred_bodies() {
  const LoopModel m = channel_with_cylinders(10, 12);
  TestControl control = generous_control(static_cast<int>(m.elements.size()), 10, 20, 20);
  control.beta = 0.1;
  ModelBlock mb = make_model_block(m.nodes, m.elements, control);
  orm::OperatorPlan plan = operator_plan(mb.wb, std::size_t{1} << 40);
  orm::CoarseSpace cs = orm::build_coarse_space(plan.v.model, plan.v.tree, plan.roles, 2000);
  orm::CoarseOperator op = orm::build_coarse_operator(cs, plan.v.model, plan.v.eq, {});
  return {std::move(mb), std::move(plan), std::move(cs), std::move(op)};
}

TEST(CoarseOperator, EveryPairOfElementsIsMetExactlyOnce) {
  const HundredBodies h = hundred_bodies();
  const orm::CoarseSpace& cs = h.cs;
  const orm::CoarseClusters& cl = h.op.clusters;
  ASSERT_GE(cs.ngroup, 100);
  ASSERT_GE(cl.nlevel(), 3) << "the hierarchy must have levels between the groups and the root";

  // The groups partition the elements.
  std::vector<int> owner(static_cast<std::size_t>(h.plan.v.model.nelem), 0);
  for (int k = 0; k < cs.group_start.back(); ++k) ++owner[cs.member_pos[k] - 1];
  for (std::size_t p = 0; p < owner.size(); ++p) ASSERT_EQ(owner[p], 1) << "tree position " << p + 1;

  // Every ordered pair of groups: once through a far pair of clusters or a close pair.
  const std::size_t ng = static_cast<std::size_t>(cs.ngroup);
  std::vector<int> met(ng * ng, 0);
  int far_pairs = 0;
  for (int a = 0; a < cl.ncluster(); ++a)
    for (int k = cl.far_start[a]; k < cl.far_start[a + 1]; ++k) {
      const int b = cl.far[k];
      ++far_pairs;
      for (int i = cl.group_begin[a]; i < cl.group_end[a]; ++i)
        for (int j = cl.group_begin[b]; j < cl.group_end[b]; ++j) ++met[cl.group[i] * ng + cl.group[j]];
    }
  for (int g = 0; g < cs.ngroup; ++g)
    for (int k = cl.close_start[g]; k < cl.close_start[g + 1]; ++k) ++met[g * ng + cl.close[k]];
  ASSERT_GT(far_pairs, 0);
  for (std::size_t gi = 0; gi < ng; ++gi)
    for (std::size_t gj = 0; gj < ng; ++gj) ASSERT_EQ(met[gi * ng + gj], 1) << "groups " << gi << ", " << gj;
}

TEST(CoarseOperator, AgreesWithTheFastOperatorOnTheCoarseSpace) {
  HundredBodies h = hundred_bodies();
  const std::size_t n = 2 * static_cast<std::size_t>(h.plan.v.model.nelem);
  for (const std::uint32_t seed : {3u, 4u}) {
    const std::vector<double> c = random_vector(static_cast<std::size_t>(h.cs.ndof), seed);
    std::vector<double> zc(n), fast(n), coarse(n);
    orm::coarse_prolong(h.cs, c, zc);
    orm::apply_operator(h.plan, zc, fast);
    orm::apply_coarse_operator(h.cs, h.op, h.plan.v.model, h.plan.v.eq, c, coarse);
    const double diff = relative_error(coarse, fast);
    std::printf("[ %d groups, coarse dim %d ] A_c Z c against A Z c: %.2e\n", h.cs.ngroup, h.cs.ndof, diff);
    EXPECT_LT(diff, 1e-4) << "seed " << seed;   // one far pair of clusters left out gives 2.7e-3
  }
}

}  // namespace
}  // namespace orm_test
