#pragma once
// The integral over the periodic cell of the flow a boundary solution
// represents, E(x) = sum_e [U(x, E_e) t_e - T(x, E_e) u_e] over all images
// (the operator's kernels: U = (1/4 pi mu) [-(ln r + 1/2) I + r r / r^2],
// T = r r (r . n) / (pi r^3), r = x - y). In the fluid E is the velocity less
// the mean flow the solve prescribed; inside the bodies it vanishes (the
// boundary integral identity at a point outside the fluid), so the cell's
// mean velocity follows from it (solver/periodic_solve.hpp).
//
// The near images together cover the block Q of (2 reach + 1)^2 cells about
// the cell (centred on the origin of the expansions), so their part is, per
// source point y, the integral of the free-space kernels over Q: in polar
// co-ordinates about y the radial integrals are closed forms,
//   int_0^R (ln r + 1/2) r dr = R^2 ln(R) / 2,   int_0^R r (1/r) dr = R,
// and the angle is integrated along the sides of Q (on a side at distance d,
// d theta = d ds / R^2), in Gauss-Legendre panels graded from the foot of
// the perpendicular. The far images' local series is a polynomial over the cell,
// integrated by a tensor Gauss rule. A channel's cell is the strip between
// the lowest and the highest node over one period.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "operator/apply_operator.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

// The near images' part per element (element order): the 2x2 matrices
// g_u(e) and g_t(e) with sum_e [g_u(e) t_e - g_t(e) u_e] the integral over
// the cell of their flow, and the cell (relative to the origin).
struct CellIntegralKernels {
  std::vector<Mat2> g_u, g_t;
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;   // the cell, relative to the origin
  double area() const { return (x1 - x0) * (y1 - y0); }
};

// The far images' local series about the expansions' origin (entry 1) of
// the boundary densities u and t (velocity and traction pairs by element):
// both densities' moments by the upward pass (over the plan's moments), then
// the lattice sums.
SeriesStore far_images_root_series(const OperatorPlan& plan, std::span<const double> u, std::span<const double> t);

CellIntegralKernels cell_integral_kernels(const PeriodicImages& images, const ModelView& model, const TreeView& tree,
                                          double visc);

// The integral over the cell of E for velocities u and tractions t (pairs,
// element order), as x + i y. Overwrites the plan's moments and locals.
cplx cell_integral_of_flow(const OperatorPlan& plan, const CellIntegralKernels& k, std::span<const double> u,
                           std::span<const double> t);

}  // namespace orm
