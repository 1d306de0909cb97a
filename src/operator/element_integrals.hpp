#pragma once
// Closed-form integrals over a straight element with constant density of the
// four kernels of two-dimensional Stokes flow, seen from a collocation point:
// Ue (Stokeslet), Te (stresslet), Ke (adjoint traction kernel) and He
// (hypersingular kernel, finite part), as 2x2 matrices in global axes.
//
// The element runs from P1 to P2 with unit normal n = (P2-P1) turned clockwise
// and tangent t = (-n_y, n_x). Integrals are first formed in the element frame
// (normal/tangent components) and then rotated to global axes.

namespace orm {

// A 2x2 real matrix in global axes; entry ab links density component b to
// equation component a.
struct Mat2 {
  double xx = 0.0, xy = 0.0, yx = 0.0, yy = 0.0;
};

// Geometric quantities of a source element seen from the point (xc, yc).
struct ElementView {
  double r1 = 0.0, r2 = 0.0;   // distances to the first and second node
  double h = 0.0;              // signed distance of the element's line: n . (P1 - x)
  double s1 = 0.0, s2 = 0.0;   // tangential coordinates of the nodes: t . (P - x)
  double dtheta = 0.0;         // atan2(s2, |h|) - atan2(s1, |h|)
  double theta_s = 0.0;        // dtheta with the sign of h (h = 0 counts as positive)
  double lambda = 0.0;         // ln(r2 / r1)
  double a_n = 0.0;            // |h| * dtheta
  double a_c = 0.0;            // s2/r2^2 - s1/r1^2
  double a_g = 0.0;            // 1/r2^2 - 1/r1^2
  double q = 0.0, d = 0.0, b = 0.0;   // local stresslet entries (n,n), (t,t), (n,t)
};

// The view of the element P1=(x1,y1), P2=(x2,y2) with unit normal (nx, ny)
// from the point (xc, yc).
ElementView element_view(double x1, double y1, double x2, double y2, double nx, double ny, double xc, double yc);

// Rotation of a symmetric local matrix (entries nn, nt, tt in the element
// frame) to global axes: G_ab = M_nn n_a n_b + M_nt (n_a t_b + t_a n_b) + M_tt t_a t_b.
Mat2 rotate_to_global(double m_nn, double m_nt, double m_tt, double nx, double ny);

}  // namespace orm
