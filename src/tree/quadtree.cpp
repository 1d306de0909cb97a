#include "tree/quadtree.hpp"

namespace orm {

int partition_by_coordinate(std::span<int>, int, int, Axis, double, std::span<const double>) { return 0; }

void build_quadtree(int, std::span<const double>, double, double, double, double, std::span<int>, std::span<int>,
                    std::span<int>, std::span<int>, std::span<int>, std::span<int>, int&, int, int, int, int, int,
                    std::span<int>, const Report&) {}

}  // namespace orm
