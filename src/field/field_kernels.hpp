#pragma once
// The kernels of the representation formula at a point inside the flow,
// integrated in closed form over one straight element with constant
// velocity u and traction t:
//   velocity   v(x) = Ue°(x, E) t - Te(x, E) u
//   pressure   p(x) = Pt(x, E) . t + Pu(x, E) . u
//   vorticity  w(x) = Wt(x, E) . t + Wu(x, E) . u   (w = dv/dx - du/dy)
// With r = y - x (y on the element), n the element's normal and tau = t its
// direction (first node to second):
//   Ue° = (1/(4 pi mu)) int [ -ln r delta + r r / r^2 ] ds      (Stokeslet)
//   Te  = -(1/pi) int r r (r.n) / r^4 ds                        (stresslet)
//   Pt  = -(1/(2 pi)) int r / r^2 ds                            (Stokeslet's pressure)
//   Pu  = (mu/pi) int [ n / r^2 - 2 r (r.n) / r^4 ] ds          (stresslet's pressure)
// The two pressure kernels follow from grad p = mu lap v applied to the two
// velocity kernels, with the pressure vanishing far away. In the element
// frame (h = n.(P1 - x), s the coordinate along tau, theta_s the signed
// angle the element subtends, lambda = ln(r2/r1)):
//   int h / r^2 ds = theta_s,   int s / r^2 ds = lambda,
//   int (s^2 - h^2) / r^4 ds = -[s / r^2] = -a_c,   int s / r^4 ds = -a_g / 2,
// so that Pt = -(theta_s n + lambda tau) / (2 pi) and
// Pu = (mu/pi) (-a_c n + h a_g tau). The vorticities, the curl of the two
// velocity kernels,
//   Wt = (1/(2 pi mu)) int (r x .) / r^2 ds,   r x t = h (tau.t) - s (n.t),
//   Wu = (1/pi) int [(r x .)(r.n) + (r x n)(r . .)] / r^4 ds,
// give Wt = (theta_s tau - lambda n) / (2 pi mu) and
// Wu = (a_c tau + h a_g n) / pi. Of every element's flow p - i mu w is an
// analytic function of x + i y (its velocity is f - z conj(f') + conj(g),
// with p = -4 mu Re f' and w = 4 Im f'), which the four satisfy.
//
// The representation formula, the free-space kernels and their pressures:
// C. Pozrikidis (1992), "Boundary Integral and Singularity Methods for
// Linearized Viscous Flow", Cambridge University Press.
#include "base/views.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

struct FieldKernels {
  Mat2 ue;         // Ue° in global axes
  Mat2 te;         // Te in global axes
  double pt_x = 0.0, pt_y = 0.0;   // Pt
  double pu_x = 0.0, pu_y = 0.0;   // Pu
  double wt_x = 0.0, wt_y = 0.0;   // Wt
  double wu_x = 0.0, wu_y = 0.0;   // Wu
};

// The kernels of the element seen from (xc, yc); four_pi_mu = 4 pi mu with
// the stored 4 pi, mu_over_pi = mu / pi.
FieldKernels field_kernels(const Segment& s, double xc, double yc, double four_pi_mu, double mu_over_pi);

// Whether the point (x, y) lies on the element: on one of its nodes, or on
// its line (h = 0 exactly) between them.
bool on_element(const Segment& s, double x, double y);

// The pressure a point on the element reports: -t.n, the normal traction
// with the sign of a pressure. It is the pressure wherever the normal
// viscous stress 2 mu du_n/dn vanishes, as on a rigid wall (the velocity is
// constant along it, so du_n/dn = -du_t/ds = 0) and at a fully developed
// inlet or outlet.
inline double wall_pressure(double nx, double ny, double tx, double ty) { return -(tx * nx + ty * ny); }

// The tangential traction over the viscosity, tau.t / mu (tau = (-n_y,
// n_x), the element's direction): the wall's vorticity where the normal
// velocity does not change along the wall (a wall at rest or translating,
// a symmetry plane); wall_vorticities (element_results.hpp) adds the
// change along the wall elsewhere.
inline double wall_vorticity(double nx, double ny, double tx, double ty, double visc) {
  return (ty * nx - tx * ny) / visc;
}

}  // namespace orm
