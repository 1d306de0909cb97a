#pragma once
// Test models for the boundary operator and the dense reference operator
// assembled element by element from the closed-form integrals.
#include <cstdint>
#include <span>
#include <vector>

#include "support/model_block.hpp"
#include "support/operator_plan.hpp"
#include "support/random_vector.hpp"

namespace orm_test {

// Nodes and elements of a model made of closed loops.
struct LoopModel {
  std::vector<TestNode> nodes;
  std::vector<TestElement> elements;
  // Appends a closed polygon through `pts`, joined in the given order.
  void add_loop(const std::vector<TestNode>& pts);
};

// n points on a circle, counter-clockwise (normals outward) or clockwise.
std::vector<TestNode> circle_points(int n, double r, double cx, double cy, bool counter_clockwise);
// The boundary of the rectangle [x0,x1] x [y0,y1], counter-clockwise, with
// nx elements along each horizontal and ny along each vertical side.
std::vector<TestNode> rectangle_points(int nx, int ny, double x0, double x1, double y0, double y1);

// A channel [0, 1.5] x [0, 1] (walls at rest, ends loaded) holding k x k
// cylinders at rest with m elements each; wall_x elements along each
// horizontal wall and wall_y along each end.
LoopModel channel_with_cylinders(int k, int m, int wall_x = 60, int wall_y = 40);

// Controls for such a channel: generous capacities, maxel 10, p = 20,
// alpha 1, beta 0.1 and the restart length kdim.
TestControl channel_control(const LoopModel& m, int kdim);

// Type codes drawn from {1.0, 2.0, 0.0, 3.0} and values uniform in [-1, 1].
void mix_codes(LoopModel& m, std::uint32_t seed);
void set_codes(LoopModel& m, double type_x, double type_y);

// Capacities large enough for any tree of the model.
TestControl generous_control(int nelem, int maxel, int nexp, int nexpl, int nlevmx = 15);


// The dense matrix times a vector.
std::vector<double> dense_times(std::span<const double> a, std::span<const double> x);

// ||a - b|| / ||b||.
double relative_error(std::span<const double> a, std::span<const double> b);

// One application with the partner search chosen explicitly.
void apply_with_search(const orm::WorkBlock& wb, std::span<const double> x, std::span<double> y, bool full_scan);

}  // namespace orm_test
