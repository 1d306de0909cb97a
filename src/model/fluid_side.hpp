#pragma once
// Which side of the closed contours a point lies on, by counting the
// crossings of the ray from the point in the +x direction with their
// elements: an element rising through the ray's height (counter-clockwise
// about the point) counts +1, one falling through it -1, and the sum over a
// contour's elements is its winding number about the point (+1 inside a
// counter-clockwise contour, -1 inside a clockwise one, 0 outside). A node
// exactly at the ray's height belongs to the element that rises from it or
// falls onto it (ya <= y < yb), so no crossing is counted twice.
//
// The elements are sorted into horizontal rows by the heights they span, so
// that a point visits only the elements of its row: the nesting of K
// contours and the test of the field points cost about (K + nfield) times the
// elements of one row instead of times all elements.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/views.hpp"
#include "model/contours.hpp"

namespace orm {

struct CrossingRows {
  double ymin = 0.0, ymax = 0.0, row_height = 1.0;
  int nrows = 0;
  std::vector<int> row_start;   // elements of row r: entries[row_start[r] .. row_start[r + 1])
  std::vector<int> entries;     // element numbers
  std::size_t bytes() const;
};

// The rows of the elements of the closed contours with a non-zero area.
CrossingRows crossing_rows(const ModelView& model, const Contours& contours);

// The contours whose winding number about the point is not zero, with that
// number, in ascending contour order; `on_boundary` is set when the point
// lies exactly on one of the row's elements (then the windings mean
// nothing). Contour `skip` (0: none) is left out.
struct PointWindings {
  bool on_boundary = false;
  std::vector<std::pair<int, int>> windings;   // (contour, winding)
};
PointWindings windings_about(const CrossingRows& rows, const ModelView& model, const Contours& contours, cplx point,
                             int skip = 0);

// The nesting of the closed contours: for each, the innermost closed contour
// that holds it (0: none) and how many hold it.
struct Nesting {
  std::vector<int> parent;   // at k - 1
  std::vector<int> depth;
};
Nesting contour_nesting(const CrossingRows& rows, const ModelView& model, const Contours& contours);

// Two elements of different closed contours that cross or touch: the
// first such pair met along the rows (e < f), the point where they meet, and
// how many such pairs there are in all (0: none). Contours that cross bound
// no fluid region: their nesting (and so their orientation) means nothing.
// Per row the elements are swept in the order of their left ends, so that
// each meets only those whose extent in x overlaps its own.
struct ContourCrossing {
  int e = 0, f = 0;
  cplx at;
  long long pairs = 0;
};
ContourCrossing contour_crossing(const CrossingRows& rows, const ModelView& model, const Contours& contours);

// A contour whose fluid side is wrong, and the contour it lies in (0: none).
// The fluid lies to the left of every element (its normal points right, out
// of the fluid), so an outermost contour runs counter-clockwise (the fluid
// inside it) or clockwise (an exterior problem: the fluid outside it); a
// contour inside a counter-clockwise one is a body and runs clockwise; and a
// contour inside a clockwise one lies inside a body. Outermost contours of
// both orientations cannot hold one fluid.
struct OrientationFault {
  enum Kind { none, body_counter_clockwise, inside_body, body_outside_fluid } kind = none;
  int contour = 0, container = 0;
  int more = 0;   // further contours with a fault
};
OrientationFault orientation_fault(const Contours& contours, const Nesting& nesting);

// The winding number of the whole boundary in the fluid: 1 when the
// outermost contours run counter-clockwise, 0 for an exterior problem (or
// no closed contour).
int fluid_winding(const Contours& contours, const Nesting& nesting);

// 1 for each field point (positions field_xy, pairs) in the fluid or exactly
// on the boundary, 0 for one inside a body or outside the outer boundary.
std::vector<std::uint8_t> field_points_in_fluid(const CrossingRows& rows, const ModelView& model,
                                                const Contours& contours, int winding_in_fluid,
                                                std::span<const double> field_xy);

}  // namespace orm
