#pragma once
// Free bodies moving in time: the positions of the bodies advanced with the
// velocities of the solves, the geometry rebuilt and solved again, step by
// step.
//
// Integrator: the second-order Adams-Bashforth method with variable steps,
//   x_(n+1) = x_n + h_n [(1 + r/2) f_n - (r/2) f_(n-1)],  r = h_n / h_(n-1),
// for the centroid (f = (U, V)) and the angle (f = Omega) of every body, one
// solve per step; the first step is Euler's (its local error O(h^2) keeps
// the method second order). A body's nodes are placed from its shape at the
// start (node - centroid), turned by its accumulated angle about its
// centroid, so the shape does not drift with rounding.
//
// Keeping bodies apart: bodies (and a body and any other contour) closer
// than a contact range g0 of twice the mean element length of the body
// push each other apart with F = F0 (1 - g/g0)^2 along the line of their
// closest points, g the gap, F0 ten times the largest external force of a
// free body (or 4 pi mu times the largest speed at the start, when no body
// carries one); its torque about the centroid comes with it. A step is cut
// so that no pair closes more than a quarter of its gap in it (at most 1,000
// cuts per step). A pair closer than a quarter of an element length after a
// step stops the run, naming the bodies and the time.
//
// In a periodic cell every centroid is kept in the window of one cell (the
// lattice's cell whose lower left corner is the start's lowest node
// coordinates): a body that leaves it moves back by a lattice vector, which
// its trajectory adds again, so that the trajectory is the body's path in the
// plane. Bodies meet the other contours' images of the near lattice shifts.
#include <span>
#include <string>
#include <vector>

#include "base/views.hpp"
#include "model/contours.hpp"
#include "model/free_bodies.hpp"
#include "model/periodic_cell.hpp"

namespace orm {

struct TimeStepping {
  int nsteps = 0;      // steps after the start; 0: a static solve
  double dt = 0.0;
  int every = 1;       // rows of the trajectory every `every` steps (and at the last)
  bool on() const { return nsteps > 0; }
};

struct BodyState {
  std::vector<int> nodes;      // the body's node numbers
  std::vector<cplx> shape;     // node - centroid at the start
  cplx centre;
  double angle = 0.0;          // turned since the start, counter-clockwise positive
  RigidMotion now, before;     // the velocities of the last two solves
  double element_length = 0.0; // mean
  cplx moved_back;             // in a periodic cell: the lattice vectors taken off the centroid
};

struct MovingBodies {
  std::vector<BodyState> bodies;
  double time = 0.0;
  double last_step = 0.0;      // h of the last step (0 before the first)
  double contact_force = 0.0;  // F0
  const PeriodicCell* cell = nullptr;   // a periodic cell, or none
  cplx window;                          // the lower left corner of the centroids' window in it
};

// The bodies as the model has them at the start (in the periodic cell given, or none).
MovingBodies start_moving_bodies(const ModelView& model, const FreeBodies& fb, const PeriodicCell* cell = nullptr);

// Writes the free bodies' nodes at their present centroids and angles.
void place_bodies(const MovingBodies& mb, const ModelView& model);

// Records the velocities of a solve (the first fixes F0 when needed).
void record_motions(MovingBodies& mb, std::span<const RigidMotion> motions, double visc);

// Advances every body by h with the recorded velocities (in a periodic
// cell, back into the window).
void advance_bodies(MovingBodies& mb, double h);

// The closest approach of a free body to another body or contour.
struct Approach {
  int body = 0;                 // free body (from 1)
  int other_contour = 0;        // the contour it approaches
  double gap = 0.0;
  cplx on_body, on_other;       // the closest points
  int element = 0;              // the body's element that holds on_body
  // The lattice vector the body is shifted by to meet the other contour (0
  // in the plane): on_body lies on that image of the body.
  cplx shift;
};

// The pairs closer than the contact range, in body order.
std::vector<Approach> close_approaches(const ModelView& model, const Contours& contours, const FreeBodies& fb,
                                       const MovingBodies& mb);

// The external force and torque of every free body for the next solve: its
// record's and the contact forces of the approaches (along the line between
// the closest points; their torque that of the body's smooth normal there).
void apply_contact_forces(const ModelView& model, const MovingBodies& mb, std::span<const Approach> approaches,
                          const FreeBodies& records, FreeBodies& fb);

// The longest step up to h in which no approaching pair closes more than a
// quarter of its gap.
double safe_step(const MovingBodies& mb, std::span<const Approach> approaches, const FreeBodies& fb, double h);

// The first pair closer than a quarter of the body's element length, or
// nullptr.
const Approach* touching(const MovingBodies& mb, std::span<const Approach> approaches);

// One row of the trajectory: a free body at a saved step.
struct TrajectoryRow {
  int step = 0;
  double time = 0.0;
  int contour = 0;
  double cx = 0.0, cy = 0.0, angle = 0.0, u = 0.0, v = 0.0, omega = 0.0;
};

// The rows of one saved step, one per free body in the records' order.
std::vector<TrajectoryRow> trajectory_rows(int step, const MovingBodies& mb, const FreeBodies& fb);

// The trajectory's header and the lines of rows (output_trajectory.csv).
std::string trajectory_header();
std::string trajectory_lines(std::span<const TrajectoryRow> rows);

}  // namespace orm
