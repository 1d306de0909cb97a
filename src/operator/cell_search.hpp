#pragma once
// Finding, on one level of the quadtree, the cells a target cell meets in the
// downward pass: the cells whose parents are adjacent to or equal to the
// target's parent, in increasing cell number (the candidates of the
// interaction lists of J. Carrier, L. Greengard, V. Rokhlin (1988), "A fast
// adaptive multipole algorithm for particle simulations", SIAM J. Sci.
// Stat. Comput. 9, 669-686).
//
// Within a level the cells are numbered in Morton (Z) order of their grid
// indices: the children of one parent come lower-left, lower-right,
// upper-left, upper-right, and the parents' order carries over, so
// increasing cell number is increasing Morton key (bits of ix on the even,
// bits of iy on the odd positions). The candidates are therefore found by
// binary search in the level's run of cells, without a neighbour table.
#include <array>
#include <cstdint>
#include <span>

namespace orm {

// How the cells a target meets on its level are found: from the children of
// its parent's neighbours (production, cell_neighbours.hpp), by binary
// search in the Morton-ordered level, or by scanning the whole level (the
// plain quadratic reference); same cells, same order, same results.
enum class PartnerSearch { neighbours, morton, full_scan };

// Interleaves the bits of ix (even positions) and iy (odd positions).
std::uint64_t morton_key(std::uint32_t ix, std::uint32_t iy);

// Whether two cells of one level are adjacent (every cell is adjacent to
// itself), and whether their parents are adjacent or equal.
inline bool cells_adjacent(int ix, int iy, int jx, int jy) {
  return ix - jx <= 1 && jx - ix <= 1 && iy - jy <= 1 && jy - iy <= 1;
}
inline bool parents_adjacent_or_equal(int ix, int iy, int jx, int jy) {
  return cells_adjacent(ix / 2, iy / 2, jx / 2, jy / 2);
}

// At most 6 x 6 grid positions have a parent adjacent to or equal to a given
// cell's parent.
inline constexpr int max_partner_cells = 36;
using PartnerCells = std::array<int, max_partner_cells>;

// Stores in `out`, in increasing cell number, the existing cells of the level
// whose parents are adjacent to or equal to the parent of the cell at
// (ix, iy), and returns how many there are. The level's cells are the
// numbers first..last with the position codes cell_pos (1-based cell
// numbers into a 0-based span).
int partner_cells(int ix, int iy, int level, int first, int last, std::span<const int> cell_pos,
                  PartnerCells& out);

}  // namespace orm
