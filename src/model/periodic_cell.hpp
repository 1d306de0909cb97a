#pragma once
// The periodic cell of a model: the flow repeats with the lattice of the
// cell's sides, (m Lx, n Ly) for all integers m, n (Ly > 0: a doubly
// periodic cell), or (m Lx, 0) with walls that bound the fluid in y
// (Ly = 0: a periodic channel). The mean pressure gradient G = (gx, gy)
// drives the flow: the pressure is its periodic part plus G . x.
//
// Nodes are points of the cell: an element joins its first node to the
// nearest periodic image of its second node. The model is read into the
// plane by moving nodes by whole lattice vectors so that every body is one
// connected polygon with its centroid in the cell; a wall across the cell
// (a closed chain whose walk gains a lattice vector) keeps one element
// whose second node is an image: its end is the node shifted by that
// vector (ModelView::end_shift).
//
// The images of the model are split by distance. The near images, whose
// cells lie within two cell sizes of the cell, act through the fast
// method's interaction lists with a lattice shift (operator/periodic_images);
// the far ones act on the root's expansions through lattice sums computed
// once per cell shape (operator/lattice_sums).
#include <string>
#include <string_view>
#include <vector>

#include "base/views.hpp"
#include "model/contours.hpp"
#include "model/model_checks.hpp"
#include "model/model_sections.hpp"
#include "model/null_modes.hpp"

namespace orm {

struct PeriodicCell {
  double lx = 0.0, ly = 0.0;   // ly = 0: periodic along x only (a channel)
  double gx = 0.0, gy = 0.0;   // the mean pressure gradient
  long long line = 0;          // the record's line in the model file

  bool channel() const { return ly == 0.0; }
  cplx lattice(int m, int n) const { return cplx(m * lx, n * ly); }
  // The near images: |m| <= reach_x, |n| <= reach_y; every other image lies
  // at least `reach` of the larger cell sides beyond the cell.
  int reach = 2;
  int reach_x() const;
  int reach_y() const;
  // The area of a doubly periodic cell.
  double area() const { return lx * ly; }
};

// The largest ratio of a doubly periodic cell's sides.
inline constexpr double max_cell_aspect = 50.0;

// The cell of the record, or a stop naming the file, the line and the fix
// (a non-positive Lx, a negative Ly, a value that is not finite, sides that
// differ by more than max_cell_aspect; a channel driven across its walls).
PeriodicCell periodic_cell_of(const PeriodicRecord& record, std::string_view source);

// The lattice vector nearest to d (d minus the image of d nearest to 0).
cplx nearest_lattice_vector(const PeriodicCell& cell, cplx d);

// The model placed in the plane (see above): nodes moved by lattice
// vectors, and per element the shift of its end (pairs, element order;
// zero for all but one element of each wall across the cell). The element
// geometry must be computed again afterwards with the shifts in the view.
std::vector<double> place_periodic_model(const ModelView& model, const PeriodicCell& cell);

// The checks of a periodic model (its geometry computed with the shifts):
// the contours, every body closed and running clockwise, walls across the
// cell only in a channel and there bounding the fluid from below and above,
// no element longer than half the cell, no body overlapping an image of
// itself or of another body; the field points' fluid flags with the images.
// The first fault is the check's error (one message naming the file, the
// elements and the fix); the type-code, open-contour and beta warnings are
// those of check_model.
ModelCheck check_periodic_model(const ModelView& model, const PeriodicCell& cell, std::span<const double> field_xy,
                                double beta, std::string_view source);

// The pressure level of a periodic channel whose walls and bodies all have
// their velocity prescribed is not fixed by the equations: the normal
// traction n over all of them is a null mode, as a closed container's
// (model/null_modes.hpp); added to `modes` then.
void add_channel_null_mode(const ModelView& model, const PeriodicCell& cell, NullModes& modes);

// A periodic channel's plane Poiseuille flow u_p = gx (y - y_c)^2 / (2 mu) e_x
// with pressure gx (x - x_c), about the reference point c (the middle of the
// nodes' extent): the part of the flow that carries the mean gradient (the
// solve takes the rest, solver/periodic_solve.hpp).
cplx channel_reference(const ModelView& model);
struct PoiseuilleValues {
  cplx u, t;      // velocity, and traction for the normal n
  double p = 0.0; // pressure
  double w = 0.0; // vorticity
};
PoiseuilleValues poiseuille(const PeriodicCell& cell, double visc, cplx ref, cplx x, cplx n);

// Per contour: the lattice vector its walk gains (0 for a body).
std::vector<cplx> contour_windings(const ModelView& model, const Contours& contours);

}  // namespace orm
