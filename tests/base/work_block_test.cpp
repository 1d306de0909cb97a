#include "base/work_block.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace orm {
namespace {

TEST(WorkBlockLayout, ReferenceModelStartCellsAndSize) {
  // nelem 100, nexp = nexpl = 20, ncellmx 100, nlevmx 10, kdim 10 (lsolvr 3331),
  // nleafmx 100 (lprec 501), nwksz 2500.
  std::vector<int> ia(44);
  const int ncells = work_block_layout(44, ia, {100, 20, 20, 100, 10, 20, 3331, 2500, 501});
  const std::vector<int> expected = {1,    2,    3,    103,  203,  253,  353,  553,  2653, 4753, 6853,
                                     8953, 8954, 8955, 8956, 8957, 8982, 9007, 9010, 9035, 9060, 9085,
                                     9086, 9087, 9088, 9089, 9090, 9091, 9092, 9093, 9094, 9194, 9294,
                                     9394, 9494, 9495, 9496, 9501, 11167, 11168, 11169, 12420, 12546, 12547};
  EXPECT_EQ(ia, expected);
  EXPECT_EQ(ncells, 12548);
  EXPECT_EQ(ia[k_prec_index - 1] - ia[k_prec_blocks - 1], 1251);   // 2501 reals
}

TEST(WorkBlockLayout, CellCountsOfSmallArrays) {
  struct Case { long long count; int bytes; long long cells; };
  const Case cases[] = {
      {0, 8, 1},    // an empty array still takes one cell
      {1, 4, 1}, {2, 4, 1}, {4, 4, 1}, {5, 4, 2},   // elem_nodes of nelem 1 -> 1 cell
      {6, 4, 2},    // elem_nodes of nelem 3 (24 bytes) -> 2 cells
      {2, 8, 1}, {3, 8, 2}, {1, 16, 1}, {7, 16, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(block_cells(c.count, c.bytes), c.cells) << c.count << "x" << c.bytes;
}

TEST(WorkBlockLayout, EmptyArrayShiftsTheFollowingArrays) {
  std::vector<int> with(44), without(44);
  // nexp = -1 would be rejected by the entry; here a zero-sized expansion via ncellmx = 0.
  work_block_layout(44, with, {10, 0, 0, 0, 0, 20, 100, 10, 40});
  work_block_layout(44, without, {10, 0, 0, 1, 0, 20, 100, 10, 40});
  // Arrays 8-11 hold (order+1)*ncellmx complex values: zero and one entry both take one cell.
  EXPECT_EQ(with[k_sq_xmax - 1], without[k_sq_xmax - 1]);
  EXPECT_EQ(with[k_moments_zbar - 1] - with[k_moments_z - 1], 1);
}

TEST(WorkBlockLayout, TooSmallPointerTableStops) {
  std::vector<int> ia(44);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        work_block_layout(43, ia, {100, 20, 20, 100, 10, 20, 3331, 2500, 501});
      },
      testing::ExitedWithCode(1), "!Specified # of variables maxia          43 is too small");
}

TEST(WorkBlock, ScalarsAndArraysAreViewsIntoTheCells) {
  std::vector<int> ia(44);
  const int ncells = work_block_layout(44, ia, {3, 2, 2, 10, 4, 20, 200, 50, 40});
  WorkBlockStorage storage(ncells);
  const WorkBlock wb(storage.cells.get(), ia);
  store_int_in_cell(wb.cell_of(k_nelem), 3);
  store_double_in_cell(wb.cell_of(k_visc), 2.5);
  EXPECT_EQ(wb.nelem(), 3);
  EXPECT_EQ(wb.visc(), 2.5);
  EXPECT_EQ(wb.elem_bc().size(), 12u);
  EXPECT_EQ(static_cast<void*>(wb.elem_mid().data()), static_cast<void*>(storage.cells.get() + ia[2] - 1));
  wb.elem_nodes()[5] = 7;   // last entry of 2n integers stays inside its array
  EXPECT_LE(reinterpret_cast<char*>(&wb.elem_nodes()[5]) + 4,
            reinterpret_cast<char*>(storage.cells.get() + ia[k_elem_normal - 1] - 1));
}

}  // namespace
}  // namespace orm
