#include "operator/element_integrals.hpp"

#include <cmath>

namespace orm {

Segment element_segment(const ModelView& model, int e) {
  const int na = model.elem_nodes[2 * (e - 1)], nb = model.elem_nodes[2 * (e - 1) + 1];
  Segment s;
  s.x1 = model.node_xy[2 * (na - 1)];
  s.y1 = model.node_xy[2 * (na - 1) + 1];
  s.x2 = model.node_xy[2 * (nb - 1)];
  s.y2 = model.node_xy[2 * (nb - 1) + 1];
  s.len = std::sqrt((s.y2 - s.y1) * (s.y2 - s.y1) + (s.x1 - s.x2) * (s.x1 - s.x2));
  s.nx = model.elem_normal[2 * (e - 1)];
  s.ny = model.elem_normal[2 * (e - 1) + 1];
  return s;
}

ElementView element_view(const Segment& s, double xc, double yc) {
  const double x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2, nx = s.nx, ny = s.ny;
  ElementView v;
  const double d1x = x1 - xc, d1y = y1 - yc;
  const double d2x = x2 - xc, d2y = y2 - yc;
  v.r1 = std::sqrt(d1x * d1x + d1y * d1y);
  v.r2 = std::sqrt(d2x * d2x + d2y * d2y);
  v.h = nx * d1x + ny * d1y;
  v.s1 = -d1x * ny + d1y * nx;
  v.s2 = -d2x * ny + d2y * nx;
  if (v.r1 == 0.0 || v.r2 == 0.0) {
    // On a node: h = 0 and the node's s = 0 exactly; the element lies on one
    // ray from the point, so the angle, the stresslet and the finite parts below.
    v.at_node = true;
    v.a_c = v.r1 == 0.0 ? v.s2 / (v.r2 * v.r2) : -v.s1 / (v.r1 * v.r1);
    v.a_g = v.r1 == 0.0 ? 1.0 / (v.r2 * v.r2) : -1.0 / (v.r1 * v.r1);
    return v;
  }
  const double abs_h = std::fabs(v.h);
  v.dtheta = std::atan2(v.s2, abs_h) - std::atan2(v.s1, abs_h);
  v.theta_s = v.h < 0.0 ? -v.dtheta : v.dtheta;
  v.lambda = std::log(v.r2 / v.r1);
  v.a_n = abs_h * v.dtheta;
  const double r1sq = v.r1 * v.r1, r2sq = v.r2 * v.r2;
  v.a_c = v.s2 / r2sq - v.s1 / r1sq;
  v.a_g = 1.0 / r2sq - 1.0 / r1sq;
  v.q = (v.theta_s + v.h * v.a_c) / 2.0;
  v.d = (v.theta_s - v.h * v.a_c) / 2.0;
  const double c2 = v.s2 / v.r2, c1 = v.s1 / v.r1;
  v.b = (c2 * c2 - c1 * c1) / 2.0;
  return v;
}

Mat2 rotate_to_global(double m_nn, double m_nt, double m_tt, double nx, double ny) {
  const double tx = -ny, ty = nx;
  Mat2 g;
  g.xx = m_nn * nx * nx + m_nt * (nx * tx + tx * nx) + m_tt * tx * tx;
  g.xy = m_nn * nx * ny + m_nt * (nx * ty + tx * ny) + m_tt * tx * ty;
  g.yx = m_nn * ny * nx + m_nt * (ny * tx + ty * nx) + m_tt * ty * tx;
  g.yy = m_nn * ny * ny + m_nt * (ny * ty + ty * ny) + m_tt * ty * ty;
  return g;
}

KernelScale kernel_scale(double visc) {
  KernelScale k;
  k.four_pi_mu = 12.566370614359172 * visc;
  k.mu_over_pi = visc / 3.141592653589793;
  return k;
}

namespace {

// Each entry of m divided by (or multiplied by) one real factor.
Mat2 divided(const Mat2& m, double f) { return {m.xx / f, m.xy / f, m.yx / f, m.yy / f}; }
Mat2 multiplied(const Mat2& m, double f) { return {m.xx * f, m.xy * f, m.yx * f, m.yy * f}; }

}  // namespace

ElementIntegrals element_integrals(const Segment& s, double xc, double yc, double mx, double my,
                                   const KernelScale& scale) {
  const double len = s.len, nx = s.nx, ny = s.ny;
  const ElementView v = element_view(s, xc, yc);
  const double h = v.h, s1 = v.s1, s2 = v.s2;

  // The collocation normal m in the element frame.
  const double c_n = nx * mx + ny * my;
  const double c_t = -mx * ny + my * nx;

  // Auxiliary sums of the logarithmic and hypersingular parts.
  const double o = len - v.a_n + s_log_r(s1, v.r1) - s_log_r(s2, v.r2) - len / 2.0;
  const double r1sq = v.r1 * v.r1, r2sq = v.r2 * v.r2;
  const double r1q = r1sq * r1sq, r2q = r2sq * r2sq;
  // On a node h = 0: both terms vanish.
  const double p2h = v.at_node ? 0.0 : 2.0 * (h * h) * (s2 / r2q - s1 / r1q);
  const double p3h = v.at_node ? 0.0 : 2.0 * (h * h * h) * (1.0 / r2q - 1.0 / r1q);

  // Local (n, t) matrices: entries (nn, nt, tt) of symmetric 2x2 matrices.
  const double u_nn = v.a_n + o, u_nt = h * v.lambda, u_tt = o + (s2 - s1) - v.a_n;
  const double k_nn = c_n * v.q + c_t * v.b;
  const double k_nt = c_n * v.b + c_t * v.d;
  const double k_tt = c_n * v.d + c_t * (v.lambda + h * h * v.a_g / 2.0);
  const double h_nn = -(v.a_c + p2h) * c_n + c_t * (p3h - h * v.a_g);
  const double h_nt = (p3h - h * v.a_g) * c_n + c_t * (p2h - v.a_c);
  const double h_tt = c_t * (3.0 * h * v.a_g - p3h) + c_n * (p2h - v.a_c);

  ElementIntegrals e;
  e.ue = divided(rotate_to_global(u_nn, u_nt, u_tt, nx, ny), scale.four_pi_mu);
  e.te = divided(rotate_to_global(v.q, v.b, v.d, nx, ny), -3.141592653589793);
  e.ke = divided(rotate_to_global(k_nn, k_nt, k_tt, nx, ny), 3.141592653589793);
  e.he = multiplied(rotate_to_global(h_nn, h_nt, h_tt, nx, ny), scale.mu_over_pi);
  return e;
}

void own_element_free_terms(ElementIntegrals& e) {
  e.te = {0.5, 0.0, 0.0, 0.5};
  e.ke = {-0.5, 0.0, 0.0, -0.5};
}

Column dual_equation_column(const ElementIntegrals& e, int b, double code, double alpha, double beta) {
  if (code == 1.0) {
    const double ue_x = b == 0 ? e.ue.xx : e.ue.xy, ue_y = b == 0 ? e.ue.yx : e.ue.yy;
    const double ke_x = b == 0 ? e.ke.xx : e.ke.xy, ke_y = b == 0 ? e.ke.yx : e.ke.yy;
    return {-(alpha * ue_x - beta * ke_x), -(alpha * ue_y - beta * ke_y)};
  }
  const double te_x = b == 0 ? e.te.xx : e.te.xy, te_y = b == 0 ? e.te.yx : e.te.yy;
  const double he_x = b == 0 ? e.he.xx : e.he.xy, he_y = b == 0 ? e.he.yx : e.he.yy;
  return {alpha * te_x - beta * he_x, alpha * te_y - beta * he_y};
}

}  // namespace orm
