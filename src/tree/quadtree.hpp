#pragma once
// Adaptive quadtree over the element midpoints: cell tables, the element
// order of the unknowns, the leaf table and the tree statistics.
#include <span>

#include "run/report.hpp"

namespace orm {

// Coordinate selector of partition_by_coordinate.
enum class Axis { x = 0, y = 1 };

// Reorders elem_order entries s..s+m-1 (1-based positions) in place so that
// the elements whose midpoint coordinate is <= v come first; returns their
// number.
int partition_by_coordinate(std::span<int> elem_order, int s, int m, Axis axis, double v,
                            std::span<const double> elem_mid);

void build_quadtree(int nelem, std::span<const double> elem_mid, double sq_xmax, double sq_xmin,
                    double sq_ymax, double sq_ymin, std::span<int> elem_order, std::span<int> cell_pos,
                    std::span<int> level_start, std::span<int> cell_first, std::span<int> cell_count,
                    std::span<int> cell_parent, int& nlevel, int maxel, int nlevmx, int ncellmx,
                    int nleafmx, int nwksz, std::span<int> leaf_table, const Report& report);

}  // namespace orm
