#pragma once
// Free bodies: closed contours that move rigidly under the external force
// and torque given for them (the mobility problem). A free body's elements
// move with U + Omega x (x - c) plus their prescribed values as a slip
// velocity; the unknowns are the tractions on its elements and (U, V,
// Omega), closed by the balance of the fluid's force and torque with the
// external ones (in Stokes flow the fluid's force and torque on the body are
// their negatives). c is the contour's centroid (midpoints weighted by
// length), about which the torque is taken, counter-clockwise positive.
#include <span>
#include <string_view>
#include <vector>

#include "base/views.hpp"
#include "model/contours.hpp"
#include "model/fluid_side.hpp"
#include "model/model_sections.hpp"
#include "model/periodic_cell.hpp"

namespace orm {

struct FreeBody {
  int contour = 0;                       // its number among the contours
  std::vector<int> elements;             // the contour's elements, ascending
  double fx = 0.0, fy = 0.0, torque = 0.0;
  cplx centre;                           // the contour's centroid
  double radius = 1.0;                   // its length / 2 pi: the scale of its rotation unknown
};

// The rigid motion of a free body: the velocity of its centroid and its
// angular velocity (counter-clockwise positive).
struct RigidMotion {
  double u = 0.0, v = 0.0, omega = 0.0;
};

struct FreeBodies {
  std::vector<FreeBody> list;            // in the order of the records
  std::vector<int> body_of_contour;      // free body (from 1) of contour k at k - 1, 0 for a fixed one
  int count() const { return static_cast<int>(list.size()); }
  bool empty() const { return list.empty(); }
};

// The free bodies of the records, checked against the model: every record
// names an element of a closed contour that bounds a body (the fluid
// outside it, running clockwise), whose velocity codes are 1 in both
// directions, one record per contour. A fault stops the run naming the
// file, the record's line (records made from arrays have none) and the fix.
FreeBodies check_free_bodies(const ModelView& model, const Contours& contours,
                             std::span<const FreeBodyRecord> records, double alpha, std::string_view source);

// Whether no element outside the free bodies has a velocity prescribed.
bool only_free_bodies_hold_velocities(const ModelView& model, std::span<const FreeBody> bodies);

// A steady flow exists for the bodies' net external force: in the plane
// without an outer boundary only for a zero one (a net force on the fluid
// has no steady Stokes flow in two dimensions); in a doubly periodic cell
// whose only velocities are the free bodies' (no fixed body takes a force)
// only for the mean pressure gradient G = sum F / A (the momentum balance of
// the cell). Otherwise the run stops naming the file and the fix.
void check_net_external_force(const ModelView& model, const FreeBodies& bodies, const Contours& contours,
                              const Nesting& nesting, const PeriodicCell* cell, std::string_view source);

}  // namespace orm
