#pragma once
// Closed-form integrals over a straight element with constant density of the
// four kernels of two-dimensional Stokes flow, seen from a collocation point:
// Ue (Stokeslet), Te (stresslet), Ke (adjoint traction kernel) and He
// (hypersingular kernel, finite part), as 2x2 matrices in global axes.
//
// The element runs from P1 to P2 with unit normal n = (P2-P1) turned clockwise
// and tangent t = (-n_y, n_x). Integrals are first formed in the element frame
// (normal/tangent components) and then rotated to global axes.
//
// The kernels are the free-space Green's functions of Stokes flow in the
// plane and the traction fields they carry, and the two boundary integral
// equations collocated with them are the velocity (conventional) and the
// traction (hypersingular) equation, as in C. Pozrikidis (1992), "Boundary
// Integral and Singularity Methods for Linearized Viscous Flow", Cambridge
// University Press (the Stokeslet, the stresslet and their integrals over a
// straight element in closed form).

#include <cmath>
#include <cstdint>

#include "base/views.hpp"

namespace orm {

// A 2x2 real matrix in global axes; entry ab links density component b to
// equation component a.
struct Mat2 {
  double xx = 0.0, xy = 0.0, yx = 0.0, yy = 0.0;
};

// A straight source element: first node (x1, y1), second node (x2, y2), its
// length from the nodes and its stored unit normal (nx, ny).
struct Segment {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  double len = 0.0;
  double nx = 0.0, ny = 0.0;
};

// The segment of element e (1-based) of the model.
Segment element_segment(const ModelView& model, int e);

// Geometric quantities of a source element seen from the point (xc, yc).
struct ElementView {
  double r1 = 0.0, r2 = 0.0;   // distances to the first and second node
  double h = 0.0;              // signed distance of the element's line: n . (P1 - x)
  double s1 = 0.0, s2 = 0.0;   // tangential coordinates of the nodes: t . (P - x)
  double dtheta = 0.0;         // atan2(s2, |h|) - atan2(s1, |h|)
  double theta_s = 0.0;        // dtheta with the sign of h (h = 0 counts as positive)
  double lambda = 0.0;         // ln(r2 / r1)
  double s_log_r = 0.0;        // s1 ln r1 - s2 ln r2 (0 ln 0 taken as 0)
  double a_n = 0.0;            // |h| * dtheta
  // The terms of the hypersingular kernel, each formed from length ratios
  // (h/r, s/r) and one reciprocal length, so that no power of a length beyond
  // the first is ever formed: the integrals keep their accuracy whatever the
  // model's length unit (a product of reciprocals such as 1/r^4 would
  // underflow for lengths beyond about 1e77 and overflow below 1e-77).
  double a_c = 0.0;            // s2/r2^2 - s1/r1^2
  double h_a_g = 0.0;          // h (1/r2^2 - 1/r1^2)
  double h2_a_g = 0.0;         // h^2 (1/r2^2 - 1/r1^2), a pure number
  double p2h = 0.0;            // 2 h^2 (s2/r2^4 - s1/r1^4)
  double p3h = 0.0;            // 2 h^3 (1/r2^4 - 1/r1^4)
  double q = 0.0, d = 0.0, b = 0.0;   // local stresslet entries (n,n), (t,t), (n,t)
  bool at_node = false;        // the point is one of the element's nodes (r1 = 0 or r2 = 0)
};

// The view of the element from the point (xc, yc).
//
// A point on one of the element's nodes (another element's collocation
// point on a node of this one, or a field point on a node) sees the whole
// element along one ray: the subtended angle is 0 and every term that stays
// finite takes its limit (s ln r -> 0, (s/r)^2 -> 1). The terms that diverge
// there take their finite part: the hypersingular 1/s^2 terms (a_c, a_g)
// drop the node's contribution (Hadamard's finite part; h = 0 there, so only
// a_c keeps a term), and the
// logarithmic lambda = ln(r2/r1) is measured with the element's length as
// unit, which gives 0.
ElementView element_view(const Segment& s, double xc, double yc);

// s ln r with its limit 0 at r = 0.
inline double s_log_r(double s, double r) { return r == 0.0 ? 0.0 : s * std::log(r); }

// Rotation of a symmetric local matrix (entries nn, nt, tt in the element
// frame) to global axes: G_ab = M_nn n_a n_b + M_nt (n_a t_b + t_a n_b) + M_tt t_a t_b,
// with G_yx the same number as G_xy.
Mat2 rotate_to_global(double m_nn, double m_nt, double m_tt, double nx, double ny);

// The viscosity factors of the kernels, formed once per source run: the
// Stokeslet is multiplied by 1/(4 pi mu), the hypersingular kernel by mu/pi.
struct KernelScale {
  double four_pi_mu = 0.0;
  double inv_four_pi_mu = 0.0;
  double mu_over_pi = 0.0;
};
KernelScale kernel_scale(double visc);

// The four integrals of one source element seen from one collocation point.
struct ElementIntegrals {
  Mat2 ue, te, ke, he;
};

// Ue, Te, Ke, He of the element at the point (xc, yc) whose own element has
// the unit normal (mx, my). The free terms of the own element are not
// applied here (see own_element_free_terms).
ElementIntegrals element_integrals(const Segment& s, double xc, double yc, double mx, double my,
                                   const KernelScale& scale);

// At the element's own collocation point the stresslet and adjoint integrals
// are replaced by the jump terms Te = delta/2 and Ke = -delta/2.
void own_element_free_terms(ElementIntegrals& e);

// Column b (0 = x, 1 = y) of the dual equation's coefficients for a source
// direction whose unknown is the traction (a prescribed velocity): column
// -(alpha Ue - beta Ke)(:, b); or whose unknown is the velocity (a
// prescribed traction): column alpha Te(:, b) - beta He(:, b).
struct Column {
  double x = 0.0, y = 0.0;
};
Column dual_equation_column(const ElementIntegrals& e, int b, bool traction_unknown, double alpha, double beta);

// A collocation point: its position, its element's unit normal, and whether
// the source element is that element (the free terms apply).
struct Collocation {
  double xc = 0.0, yc = 0.0, mx = 0.0, my = 0.0;
  bool own = false;
};

// The collocation point of element `target` (its midpoint and normal) seen
// by the source element `source` (element numbers from 1).
inline Collocation collocation_point(const ModelView& model, int target, int source) {
  const cplx m = model.midpoint(target), n = model.normal(target);
  return {m.real(), m.imag(), n.real(), n.imag(), source == target};
}

// Both columns (source directions x and y, whose unknowns the role bits
// traction_x, traction_y of `role` give) of the dual equation's coefficients
// of one source element at one collocation point, forming only the
// integrals the roles use: Ue and Ke for a traction unknown, Te and He for a
// velocity unknown. Equal to element_integrals,
// own_element_free_terms and dual_equation_column in turn. For a role with
// in_frame the source directions are the element's normal n and tangent
// (-n_y, n_x): each column is the x and y columns of its kind combined along
// that direction. The rows are the equation's x and y components whatever
// the roles (the operator turns those of elements in their frames, see
// apply_operator.hpp).
struct ColumnPair {
  Column x, y;
};
ColumnPair dual_equation_columns(const Segment& s, const Collocation& at, std::uint8_t role,
                                 const EquationConstants& eq, const KernelScale& scale);

}  // namespace orm
