#pragma once
// Adaptive quadtree over the element midpoints: cell tables, the element
// order of the unknowns, the leaf table and the tree statistics.
#include <span>

#include "base/report.hpp"
#include "base/views.hpp"

namespace orm {

// Coordinate selector of partition_by_coordinate.
enum class Axis { x = 0, y = 1 };

// Reorders elem_order entries s..s+m-1 (1-based positions) in place so that
// the elements whose midpoint coordinate is <= v come first; returns their
// number.
int partition_by_coordinate(std::span<int> elem_order, int s, int m, Axis axis, double v,
                            std::span<const double> elem_mid);

// Builds the tree over the model's midpoints in tree.square, level by level,
// numbering the cells in creation order and the elements in tree order,
// into the arrays of `tree`, and sets tree.nlevel; fills leaf_table (entry 1 =
// nleaf, then one triple per leaf) and writes the three statistics lines and
// an empty line to the report. A capacity (ncellmx, nleafmx, nwksz) about to
// be exceeded is a fatal stop before anything is stored beyond it.
// level_start holds nlevmx + 2 entries; nlevmx must lie in 0..15 so that the
// cell codes fit in 32 bits.
void build_quadtree(const ModelView& model, const TreeCapacities& caps, TreeView& tree, std::span<int> leaf_table,
                    const Report& report);

}  // namespace orm
