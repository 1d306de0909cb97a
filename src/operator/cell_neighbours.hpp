#pragma once
// The neighbours of every cell on its own level (the cells adjacent to it,
// itself included: at most 9), found level by level from the tree's
// structure alone: the neighbours of a cell are among the children of its
// parent's neighbours. The cells a target meets in the downward pass (those
// whose parents are adjacent to or equal to its parent) are then the
// children of its parent's neighbours, in increasing cell number, at a cost
// of O(1) per cell instead of a search of the level.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/views.hpp"
#include "operator/cell_search.hpp"

namespace orm {

struct CellChildren;

struct CellNeighbours {
  std::vector<std::array<int, 9>> cells;   // cell c at index c - 1, in increasing cell number
  std::vector<std::uint8_t> count;
};

// The neighbours of cells 1..ncell; the cells of a level are shared among
// the OpenMP threads (each writes its own entries).
CellNeighbours cell_neighbours(const TreeView& tree, const CellChildren& children, int ncell);

// The cells of h's level whose parents are adjacent to or equal to h's
// parent, in increasing cell number (as partner_cells finds them).
int partners_from_neighbours(const CellNeighbours& nb, const CellChildren& children, std::span<const int> cell_parent,
                             int h, PartnerCells& out);

}  // namespace orm
