// The fast operator against the dense matrix of the dual equation assembled
// from the same element integrals, on closed curves, a channel with a hole and
// clustered boundaries, with mixed boundary-condition codes.
#include "operator/apply_operator.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "operator/operator_models.hpp"
#include "precond/leaf_blocks.hpp"
#include "support/operator_plan.hpp"
#include "support/run_in_dir.hpp"

namespace orm_test {
namespace {

struct ModelCase {
  std::string name;
  std::function<LoopModel()> make;
  int maxel;
  double visc, alpha, beta;
  int nlevmx = 15;
};

LoopModel circle_model() {
  LoopModel m;
  m.add_loop(circle_points(320, 1.0, 0.3, -0.2, true));
  mix_codes(m, 11);
  return m;
}

// A channel (outer boundary counter-clockwise) with a circular hole
// (clockwise, so its normals point into the hole, out of the fluid).
LoopModel channel_with_hole_model() {
  LoopModel m;
  m.add_loop(rectangle_points(100, 25, 0.0, 4.0, 0.0, 1.0));
  m.add_loop(circle_points(90, 0.25, 1.7, 0.45, false));
  mix_codes(m, 12);
  return m;
}

// A large circle beside a very small one: an adaptive tree with leaves on
// many levels.
LoopModel clustered_model() {
  LoopModel m;
  m.add_loop(circle_points(200, 1.0, 0.0, 0.0, true));
  m.add_loop(circle_points(120, 0.04, 1.3, 0.1, true));
  mix_codes(m, 13);
  return m;
}

void PrintTo(const ModelCase& mc, std::ostream* os) { *os << mc.name; }

const ModelCase kModels[] = {
    {"circle", circle_model, 5, 1.0, 1.0, 0.0},
    {"circle_dual", circle_model, 6, 1.3, 1.0, 0.35},
    {"channel_with_hole", channel_with_hole_model, 8, 0.7, 0.8, 0.5},
    {"clustered", clustered_model, 5, 2.0, 1.0, 0.25},
    {"traction_equation_only", channel_with_hole_model, 8, 1.1, 0.0, 1.0},
};

ModelBlock build(const ModelCase& mc, int p) {
  const LoopModel m = mc.make();
  TestControl c = generous_control(static_cast<int>(m.elements.size()), mc.maxel, p, p, mc.nlevmx);
  c.visc = mc.visc;
  c.alpha = mc.alpha;
  c.beta = mc.beta;
  return make_model_block(m.nodes, m.elements, c);
}

class OperatorAccuracy : public testing::TestWithParam<ModelCase> {};

TEST_P(OperatorAccuracy, ErrorAgainstDenseFallsGeometricallyWithExpansionOrder) {
  const ModelCase& mc = GetParam();
  double err[3];
  const int orders[3] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    ModelBlock mb = build(mc, orders[i]);
    const int n = mb.wb.nelem();
    ASSERT_GE(mb.wb.nlevel(), 4) << "the tree must have far-field interactions";
    const std::vector<double> x = random_vector(2 * n, 100 + i);
    std::vector<double> y(2 * n);
    apply_once(mb.wb, x, y);
    err[i] = relative_error(y, dense_times(dense_operator_of(mb.wb), x));
  }
  std::printf("[ figures  ] %-22s nexp=nexpl=10: %.3e  20: %.3e  30: %.3e\n", mc.name.c_str(), err[0], err[1],
              err[2]);
  EXPECT_LT(err[0], 1e-2);
  EXPECT_LT(err[1], err[0] * 1e-2);
  EXPECT_LT(err[2], std::max(err[1] * 1e-2, 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Models, OperatorAccuracy, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

LoopModel small_circle_model() {
  LoopModel m;
  m.add_loop(circle_points(60, 1.0, 0.0, 0.0, true));
  mix_codes(m, 14);
  return m;
}

// Besides the accuracy models: a tree cut at level 2 (every level-2 cell a
// leaf), one element per leaf, and a level limit that leaves crowded leaves.
const ModelCase kStructureModels[] = {
    kModels[0], kModels[1], kModels[2], kModels[3], kModels[4],
    {"level_two_only", small_circle_model, 3, 1.0, 1.0, 0.5, 2},
    {"one_element_leaves", small_circle_model, 1, 1.0, 0.6, 0.4},
    {"level_limited", clustered_model, 4, 1.0, 1.0, 0.3, 5},
};

class OperatorStructure : public testing::TestWithParam<ModelCase> {};

// The leaf blocks as the preconditioner assembles them from the plan, one
// leaf after another.
std::vector<double> assembled_leaf_blocks(const orm::WorkBlock& wb, const orm::OperatorPlan& plan) {
  std::fill(wb.prec_blocks().begin(), wb.prec_blocks().end(), -99.0);
  orm::assemble_leaf_blocks(plan, orm::leaf_blocks(wb));
  std::vector<double> all;
  const auto t = wb.leaf_table();
  for (int k = 1; k <= t[0]; ++k) {
    const int c = wb.cell_count()[t[3 * k - 2] - 1];
    const auto block = wb.prec_blocks().subspan(t[3 * k - 1] - 1, 4 * c * c);
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

TEST_P(OperatorStructure, MortonSearchReproducesTheFullScanBitForBit) {
  ModelBlock mb = build(GetParam(), 12);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * n, 7);
  std::vector<double> y_morton(2 * n), y_scan(2 * n);
  apply_with_search(wb, x, y_morton, false);
  apply_with_search(wb, x, y_scan, true);
  EXPECT_EQ(y_morton, y_scan);
}

TEST_P(OperatorStructure, AssembledLeafBlocksAreTheDenseDiagonalBlocks) {
  ModelBlock mb = build(GetParam(), 8);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const orm::OperatorPlan plan = operator_plan(wb);
  assembled_leaf_blocks(wb, plan);
  const std::vector<double> a = dense_operator_of(wb);
  const std::size_t ld = 2 * static_cast<std::size_t>(n);
  const int nleaf = wb.leaf_table()[0];
  ASSERT_GT(nleaf, 0);
  int covered = 0;
  for (int k = 1; k <= nleaf; ++k) {
    const auto t = wb.leaf_table();
    const int cell = t[3 * k - 2], offset = t[3 * k - 1];
    const int c = wb.cell_count()[cell - 1], f = wb.cell_first()[cell - 1];
    const double* block = &wb.prec_blocks()[offset - 1];
    for (int col = 0; col < 2 * c; ++col)
      for (int row = 0; row < 2 * c; ++row)
        ASSERT_EQ(block[col * 2 * c + row], a[(2 * (f - 1) + col) * ld + 2 * (f - 1) + row])
            << "leaf " << k << " row " << row << " column " << col;
    covered += c;
  }
  EXPECT_EQ(covered, n) << "every element belongs to one leaf";
}

TEST_P(OperatorStructure, IsLinearAndRepeatable) {
  ModelBlock mb = build(GetParam(), 12);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * n, 21), z = random_vector(2 * n, 22);
  std::vector<double> combo(2 * n);
  for (int i = 0; i < 2 * n; ++i) combo[i] = 0.75 * x[i] - 2.5 * z[i];
  std::vector<double> yx(2 * n), yz(2 * n), yc(2 * n), again(2 * n, 5.0);
  const orm::OperatorPlan plan = operator_plan(wb);
  orm::apply_operator(plan, x, yx);
  orm::apply_operator(plan, z, yz);
  orm::apply_operator(plan, combo, yc);
  std::vector<double> expected(2 * n);
  for (int i = 0; i < 2 * n; ++i) expected[i] = 0.75 * yx[i] - 2.5 * yz[i];
  EXPECT_LT(relative_error(yc, expected), 1e-13);
  orm::apply_operator(plan, x, again);
  EXPECT_EQ(again, yx);
}

// The operator never reads or writes the leaf blocks: factored (or
// scribbled) blocks leave the result and the blocks as they were.
TEST_P(OperatorStructure, LeafBlocksAreLeftAloneAndDoNotChangeTheResult) {
  ModelBlock mb = build(GetParam(), 8);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * n, 31);
  std::vector<double> y_fresh(2 * n), y_factored(2 * n);
  const orm::OperatorPlan plan = operator_plan(wb, std::size_t{1} << 40);
  orm::apply_operator(plan, x, y_fresh);
  const std::span<int> table = wb.leaf_table();
  for (int k = 1; k <= table[0]; ++k) table[3 * k] = 2;
  std::fill(wb.prec_blocks().begin(), wb.prec_blocks().end(), 0.125);
  orm::apply_operator(plan, x, y_factored);
  EXPECT_EQ(y_factored, y_fresh);
  for (double v : wb.prec_blocks()) ASSERT_EQ(v, 0.125);
}

// The store filled when the plan is built, a store cut short by its budget,
// and no store: the same bits in the result and in the assembled leaf
// blocks. The operator under other roles integrates its near field afresh
// and agrees with a plan built for those roles.
TEST_P(OperatorStructure, NearFieldStoreGivesTheBitsOfDirectIntegration) {
  ModelBlock mb = build(GetParam(), 8);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * n, 61);
  std::vector<double> y_direct(2 * n), y(2 * n);
  const orm::OperatorPlan direct = operator_plan(wb, 0);
  orm::apply_operator(direct, x, y_direct);
  const std::vector<double> blocks_direct = assembled_leaf_blocks(wb, direct);

  std::size_t full_bytes = 0;
  for (const bool cut_short : {false, true}) {
    const orm::OperatorPlan plan = operator_plan(wb, cut_short ? full_bytes / 2 : std::size_t{1} << 40);
    for (int pass = 0; pass < 2; ++pass) {
      orm::apply_operator(plan, x, y);
      EXPECT_EQ(y, y_direct) << "pass " << pass << (cut_short ? ", store cut short" : "");
    }
    EXPECT_EQ(assembled_leaf_blocks(wb, plan), blocks_direct) << (cut_short ? "store cut short" : "");
    if (!cut_short) {
      ASSERT_EQ(plan.near_store.pairs_stored, plan.lists.near.size());
      full_bytes = plan.near_store.bytes();
    } else {
      ASSERT_GT(plan.near_store.pairs_stored, 0u);
      ASSERT_LT(plan.near_store.pairs_stored, plan.lists.near.size());
    }
  }

  // Other roles in direction x of every other element (their stored blocks
  // change between 3 and 4 numbers per target).
  const orm::OperatorPlan full = operator_plan(wb, std::size_t{1} << 40);
  std::vector<std::uint8_t> other = full.roles;
  for (int e = 0; e < n; e += 2) other[e] ^= orm::traction_x;
  orm::apply_operator(full, other, x, y);
  const orm::OperatorPlan other_plan =
      orm::make_operator_plan(full.v, wb.leaf_table(), other, std::size_t{1} << 40);
  orm::apply_operator(other_plan, x, y_direct);
  EXPECT_EQ(y, y_direct);
}

// The cells of a level and the leaves are shared among threads: one thread
// and several give the same bits.
TEST_P(OperatorStructure, ThreadCountDoesNotChangeTheResult) {
  ModelBlock mb = build(GetParam(), 12);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * n, 71);
  std::vector<std::vector<double>> results;
  const int threads_before = omp_get_max_threads();
  for (int threads : {1, 2, 3}) {
    omp_set_num_threads(threads);
    const orm::OperatorPlan plan = operator_plan(wb, std::size_t{1} << 40);
    std::vector<double> y(2 * n);
    orm::apply_operator(plan, x, y);
    results.push_back(y);
  }
  omp_set_num_threads(threads_before);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

INSTANTIATE_TEST_SUITE_P(Models, OperatorStructure, testing::ValuesIn(kStructureModels),
                         [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

TEST(OperatorShallowTree, TreeAboveLevelTwoGivesZero) {
  for (int nlevmx : {0, 1}) {
    ModelCase mc{"shallow", small_circle_model, 5, 1.0, 1.0, 0.5, nlevmx};
    ModelBlock mb = build(mc, 6);
    ASSERT_LT(mb.wb.nlevel(), 2);
    const int n = mb.wb.nelem();
    std::vector<double> y(2 * n, 3.0);
    apply_once(mb.wb, random_vector(2 * n, 41), y);
    EXPECT_EQ(y, std::vector<double>(2 * n, 0.0)) << "nlevmx " << nlevmx;
  }
}

TEST(OperatorLeafTable, MismatchWritesTheDiagnosticRecordAndStops) {
  ModelBlock mb = build({"small", small_circle_model, 5, 1.0, 1.0, 0.5}, 6);
  const orm::WorkBlock& wb = mb.wb;
  const int n = wb.nelem();
  const std::vector<double> x = random_vector(2 * n, 51);
  std::vector<double> y(2 * n);
  TempDir dir;
  {
    // A consistent table: no diagnostics file.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    apply_once(wb, x, y);
    std::filesystem::current_path(here);
    EXPECT_FALSE(dir.exists("output_diagnostics.dat"));
  }
  const std::span<int> table = wb.leaf_table();
  const int nleaf = table[0];
  ASSERT_GE(nleaf, 2);
  const int cell1 = table[1], cell2 = table[4];
  std::swap(table[1], table[4]);   // leaves 1 and 2 exchange their cell numbers
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::filesystem::current_path(dir.path);
        apply_once(wb, x, y);
      },
      testing::ExitedWithCode(1), "^  icell error\n$");
  char expected[128];
  std::snprintf(expected, sizeof expected, " %12d%12d%12d%12d aho\n", 1, nleaf, cell2, cell1);
  EXPECT_EQ(dir.read("output_diagnostics.dat"), expected);
}

}  // namespace
}  // namespace orm_test
