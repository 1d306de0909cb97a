#pragma once
// The contours of the boundary, found from its connectivity: elements that
// share a node (by node number, in any numbering order) belong to one
// contour. A contour is closed when each of its nodes ends exactly one of
// its elements and starts exactly one, so that walking from node to node
// along the elements comes back to the start; any other (a gap, a branch, a
// reversed element) is open. Contours are numbered 1, 2, ... in the order of
// their lowest element number.
//
// Per contour: the signed area it encloses (positive when it runs
// counter-clockwise; for a closed contour only), its length, the centroid of
// its line (the midpoints of its elements weighted by their lengths), and
// after the solve the force and torque of the fluid on it.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/views.hpp"
#include "model/boundary_solution.hpp"

namespace orm {

struct Contour {
  int first_element = 0;     // its lowest element number
  int elements = 0;
  bool closed = false;
  double signed_area = 0.0;  // > 0 counter-clockwise, < 0 clockwise; 0 when open
  double length = 0.0;
  double cx = 0.0, cy = 0.0;
};

struct Contours {
  std::vector<Contour> list;        // contour k is list[k - 1]
  std::vector<int> contour_of;      // contour number of element e at e - 1
  std::vector<int> member_start;    // elements of contour k: members[member_start[k-1] .. member_start[k])
  std::vector<int> members;         // element numbers, ascending within each contour

  int count() const { return static_cast<int>(list.size()); }
  std::span<const int> elements_of(int k) const;
  std::size_t bytes() const;
};

// +1 counter-clockwise, -1 clockwise, 0 for an open contour or one that
// encloses no area (a slit traversed there and back).
int orientation(const Contour& c);

Contours find_contours(const ModelView& model);

// "element 7", "elements 601-650", "elements 1-10, 20-30, 41-50 and 2 more
// runs": ascending element numbers as runs of consecutive numbers.
std::string element_runs_text(std::span<const int> ascending, int max_runs = 3);

// The force of the fluid on a contour and its torque about the contour's
// centroid (counter-clockwise positive): with the traction t = sigma.n of
// each element (n out of the fluid) constant over its length L,
//   F = -sum t L,   T = -sum ((x_m - c) x t) L,
// x_m the element's midpoint. The sums run over the contour's elements in
// ascending order, so a contour of the elements 601..nelem gives the bits of
// the report's body force.
struct ContourLoad {
  double fx = 0.0, fy = 0.0, torque = 0.0;
};
std::vector<ContourLoad> contour_loads(const Contours& contours, const ModelView& model,
                                       const BoundarySolution& solution);

// A contour's rigid motion when it is a free body: the velocity of its
// centroid and its angular velocity (counter-clockwise positive).
struct ContourMotion {
  bool free = false;
  double u = 0.0, v = 0.0, omega = 0.0;
};

}  // namespace orm
