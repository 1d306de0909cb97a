// The cells a target meets on its level, found by binary search over the
// Morton-ordered level, against a scan of the whole level.
#include "operator/cell_search.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "operator/operator_models.hpp"

namespace orm_test {
namespace {

TEST(MortonKey, InterleavesColumnBitsBelowRowBits) {
  EXPECT_EQ(orm::morton_key(0, 0), 0u);
  EXPECT_EQ(orm::morton_key(1, 0), 1u);
  EXPECT_EQ(orm::morton_key(0, 1), 2u);
  EXPECT_EQ(orm::morton_key(1, 1), 3u);
  EXPECT_EQ(orm::morton_key(2, 0), 4u);
  // Column 5 is 101 and row 3 is 011 in binary; taking row bit then column bit from the top gives
  // 01 10 11, which is 27.
  EXPECT_EQ(orm::morton_key(5, 3), 0b011011u);
  // Fifteen set bits in each index fill all thirty bits of the key, so a bit lost or misplaced at
  // the top of the range shows here.
  EXPECT_EQ(orm::morton_key(32767, 32767), (1ull << 30) - 1);
}

std::vector<LoopModel> search_models() {
  std::vector<LoopModel> models(3);
  models[0].add_loop(circle_points(400, 1.0, 0.0, 0.0, true));
  models[1].add_loop(rectangle_points(90, 30, 0.0, 3.0, 0.0, 1.0));
  models[1].add_loop(circle_points(80, 0.2, 2.2, 0.6, false));
  models[2].add_loop(circle_points(150, 1.0, 0.0, 0.0, true));
  models[2].add_loop(circle_points(150, 0.01, 0.9, 0.4, true));   // a deep, narrow cluster
  return models;
}

TEST(PartnerCells, MatchTheFullScanOfTheLevelForEveryCell) {
  for (const LoopModel& m : search_models()) {
    const int n = static_cast<int>(m.elements.size());
    ModelBlock mb = make_model_block(m.nodes, m.elements, generous_control(n, 3, 2, 2));
    const orm::WorkBlock& wb = mb.wb;
    const auto pos = wb.cell_pos();
    const auto ls = wb.level_start();
    ASSERT_GE(wb.nlevel(), 5);
    for (int l = 2; l <= wb.nlevel(); ++l) {
      // Cell numbers are 1-based, so cell c has its position at pos[c - 1]. A position is row * o
      // + column: on level 3, where o is 8, position 21 is column 5, row 2.
      const int o = 1 << l, first = ls[l], last = ls[l + 1] - 1;
      // Binary search depends on this order. The strict comparison of neighbours also rules out
      // two cells with the same position.
      for (int c = first + 1; c <= last; ++c)
        ASSERT_LT(orm::morton_key(pos[c - 2] % o, pos[c - 2] / o), orm::morton_key(pos[c - 1] % o, pos[c - 1] / o))
            << "cells of level " << l << " ascend in Morton order";
      for (int h = first; h <= last; ++h) {
        const int ix = pos[h - 1] % o, iy = pos[h - 1] / o;
        std::vector<int> scan;
        // The scan collects cells in ascending number, so the equality below checks the order of
        // the partners as well as the set.
        for (int a = first; a <= last; ++a)
          if (orm::parents_adjacent_or_equal(ix, iy, pos[a - 1] % o, pos[a - 1] / o)) scan.push_back(a);
        orm::PartnerCells out;
        const int found = orm::partner_cells(ix, iy, l, first, last, pos, out);
        // Only the first found entries of out are compared.
        ASSERT_EQ(std::vector<int>(out.begin(), out.begin() + found), scan) << "level " << l << " cell " << h;
      }
    }
  }
}

TEST(PartnerCells, AdjacencyOfCellsAndOfParents) {
  EXPECT_TRUE(orm::cells_adjacent(3, 3, 3, 3));
  // Touching at a corner counts: both indices differ by one.
  EXPECT_TRUE(orm::cells_adjacent(3, 3, 4, 2));
  EXPECT_FALSE(orm::cells_adjacent(3, 3, 5, 3));
  EXPECT_FALSE(orm::cells_adjacent(3, 3, 3, 1));
  // Parents of (3,3) and (5,1) are (1,1) and (2,0): adjacent.
  EXPECT_TRUE(orm::parents_adjacent_or_equal(3, 3, 5, 1));
  // Parents of (1,1) and (6,1) are (0,0) and (3,0): not adjacent.
  EXPECT_FALSE(orm::parents_adjacent_or_equal(1, 1, 6, 1));
}

}  // namespace
}  // namespace orm_test
