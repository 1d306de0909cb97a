#include "operator/element_integrals.hpp"

#include "base/constants.hpp"

#include <cmath>

namespace orm {

Segment element_segment(const ModelView& model, int e) {
  const cplx p1 = model.start_of(e), p2 = model.end_of(e), n = model.normal(e);
  Segment s;
  s.x1 = p1.real();
  s.y1 = p1.imag();
  s.x2 = p2.real();
  s.y2 = p2.imag();
  s.len = std::sqrt((s.y2 - s.y1) * (s.y2 - s.y1) + (s.x1 - s.x2) * (s.x1 - s.x2));
  s.nx = n.real();
  s.ny = n.imag();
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
    v.s_log_r = s_log_r(v.s1, v.r1) - s_log_r(v.s2, v.r2);
    v.a_c = v.r1 == 0.0 ? (v.s2 / v.r2) / v.r2 : -(v.s1 / v.r1) / v.r1;
    return v;
  }
  // The angle the element subtends, atan2(s2, |h|) - atan2(s1, |h|), as one
  // arctangent: its sine and cosine are |h| (s2 - s1) and h^2 + s1 s2 over
  // r1 r2 > 0. Off the element's line the difference lies in (-pi, pi); on
  // the line between the nodes the sine is +0 and the cosine negative: pi.
  const double abs_h = std::fabs(v.h);
  v.dtheta = std::atan2(abs_h * (v.s2 - v.s1), v.h * v.h + v.s1 * v.s2);
  v.theta_s = v.h < 0.0 ? -v.dtheta : v.dtheta;
  // Two logarithms: ln r1 and ln(r2/r1) (accurate when r1 and r2 are close);
  // ln r2 = ln r1 + lambda.
  // Two divisions; the other quotients are products with 1/r1 and 1/r2.
  const double inv_r1 = 1.0 / v.r1, inv_r2 = 1.0 / v.r2;
  const double log_r1 = std::log(v.r1);
  // Far from the element r2/r1 is close to 1: ln(1 + x) with
  // x = (r2 - r1)/r1 = len (s1 + s2) / ((r1 + r2) r1) formed as a product.
  const double x = s.len * inv_r1 * ((v.s1 + v.s2) / (v.r1 + v.r2));
  v.lambda = std::fabs(x) < 0.5 ? std::log1p(x) : std::log(v.r2 * inv_r1);
  v.s_log_r = (v.s1 - v.s2) * log_r1 - v.s2 * v.lambda;
  v.a_n = abs_h * v.dtheta;
  // Direction cosines of the two node rays in the element frame (h/r, s/r),
  // and the element's length and the sum s1 + s2 over the node distances.
  // The differences between the two nodes' terms are taken apart by hand:
  // with r1^2 - r2^2 = s1^2 - s2^2 = (s1 - s2)(s1 + s2) and s1 - s2 = -len,
  // each becomes a product, free of the cancellation that a difference of two
  // nearly equal terms suffers at points far from the element.
  const double g1 = v.h * inv_r1, g2 = v.h * inv_r2;
  const double c1 = v.s1 * inv_r1, c2 = v.s2 * inv_r2;
  const double len_1 = -s.len * inv_r1;              // (s1 - s2) / r1
  const double sum_2 = (v.s1 + v.s2) * inv_r2;       // (s1 + s2) / r2
  const double g12 = g1 * g2, diff = len_1 * sum_2;  // h^2 / (r1 r2), (r1^2 - r2^2) / (r1 r2)
  v.a_c = len_1 * inv_r2 * (c1 * c2 - g12);          // (s1 - s2)(s1 s2 - h^2) / (r1^2 r2^2)
  v.h_a_g = g1 * inv_r2 * diff;                      // h (r1^2 - r2^2) / (r1^2 r2^2)
  v.h2_a_g = g12 * diff;
  // 2 h^3 (r1^4 - r2^4) / (r1^4 r2^4) and 2 h^2 (s2 r1^4 - s1 r2^4) / (r1^4 r2^4),
  // where s2 r1^4 - s1 r2^4 = (s1 - s2)(s1 (s1 + s2)(r1^2 + r2^2) - r1^4).
  const double r1_over_r2 = v.r1 * inv_r2;
  v.p3h = 2.0 * g12 * diff * (g1 * inv_r1 + g2 * inv_r2);
  v.p2h = 2.0 * g12 * len_1 * inv_r2 * (c1 * (v.s1 + v.s2) * inv_r1 + v.s1 * inv_r2 * sum_2 - r1_over_r2 * r1_over_r2);
  v.q = (v.theta_s + v.h * v.a_c) / 2.0;
  v.d = (v.theta_s - v.h * v.a_c) / 2.0;
  v.b = -v.h2_a_g / 2.0;                             // (s2^2/r2^2 - s1^2/r1^2) / 2
  return v;
}

Mat2 rotate_to_global(double m_nn, double m_nt, double m_tt, double nx, double ny) {
  const double tx = -ny, ty = nx;
  Mat2 g;
  g.xx = m_nn * nx * nx + m_nt * (nx * tx + tx * nx) + m_tt * tx * tx;
  g.xy = m_nn * nx * ny + m_nt * (nx * ty + tx * ny) + m_tt * tx * ty;
  g.yx = g.xy;   // symmetric: one number, so that a stored block may keep it once
  g.yy = m_nn * ny * ny + m_nt * (ny * ty + ty * ny) + m_tt * ty * ty;
  return g;
}

KernelScale kernel_scale(double visc) {
  KernelScale k;
  k.four_pi_mu = four_pi * visc;
  k.inv_four_pi_mu = 1.0 / k.four_pi_mu;
  k.mu_over_pi = visc / pi;
  return k;
}

namespace {

// Each entry of m multiplied by one real factor.
Mat2 multiplied(const Mat2& m, double f) { return {m.xx * f, m.xy * f, m.yx * f, m.yy * f}; }

constexpr double inv_pi = 0.3183098861837907;

// The collocation normal m in the element frame: (m . n, m . t).
struct FrameNormal {
  double c_n = 0.0, c_t = 0.0;
};

FrameNormal frame_normal(const Segment& s, double mx, double my) {
  return {s.nx * mx + s.ny * my, -mx * s.ny + my * s.nx};
}

// Ue (Stokeslet) and Ke (adjoint stresslet), the integrals a prescribed
// velocity uses.
void velocity_integrals(const Segment& s, const ElementView& v, FrameNormal m, const KernelScale& scale, Mat2& ue,
                        Mat2& ke) {
  const double len = s.len, h = v.h;
  // Auxiliary sum of the logarithmic part.
  const double o = len - v.a_n + v.s_log_r - len / 2.0;
  const double u_nn = v.a_n + o, u_nt = h * v.lambda, u_tt = o + (v.s2 - v.s1) - v.a_n;
  const double k_nn = m.c_n * v.q + m.c_t * v.b;
  const double k_nt = m.c_n * v.b + m.c_t * v.d;
  const double k_tt = m.c_n * v.d + m.c_t * (v.lambda + v.h2_a_g / 2.0);
  ue = multiplied(rotate_to_global(u_nn, u_nt, u_tt, s.nx, s.ny), scale.inv_four_pi_mu);
  ke = multiplied(rotate_to_global(k_nn, k_nt, k_tt, s.nx, s.ny), inv_pi);
}

// Te (stresslet) and He (hypersingular), the integrals a prescribed
// traction uses.
void traction_integrals(const Segment& s, const ElementView& v, FrameNormal m, const KernelScale& scale, Mat2& te,
                        Mat2& he) {
  // Auxiliary sums of the hypersingular part; on a node h = 0 and they vanish.
  const double p2h = v.p2h, p3h = v.p3h, h_a_g = v.h_a_g;
  const double h_nn = -(v.a_c + p2h) * m.c_n + m.c_t * (p3h - h_a_g);
  const double h_nt = (p3h - h_a_g) * m.c_n + m.c_t * (p2h - v.a_c);
  const double h_tt = m.c_t * (3.0 * h_a_g - p3h) + m.c_n * (p2h - v.a_c);
  te = multiplied(rotate_to_global(v.q, v.b, v.d, s.nx, s.ny), -inv_pi);
  he = multiplied(rotate_to_global(h_nn, h_nt, h_tt, s.nx, s.ny), scale.mu_over_pi);
}

}  // namespace

ElementIntegrals element_integrals(const Segment& s, double xc, double yc, double mx, double my,
                                   const KernelScale& scale) {
  const ElementView v = element_view(s, xc, yc);
  const FrameNormal m = frame_normal(s, mx, my);
  ElementIntegrals e;
  velocity_integrals(s, v, m, scale, e.ue, e.ke);
  traction_integrals(s, v, m, scale, e.te, e.he);
  return e;
}

namespace {

// The column of a density along the unit vector (dx, dy) of the given kind:
// dx times the x column plus dy times the y column.
Column column_along(const ElementIntegrals& e, double dx, double dy, bool traction_unknown, double alpha,
                    double beta) {
  const Column cx = dual_equation_column(e, 0, traction_unknown, alpha, beta);
  const Column cy = dual_equation_column(e, 1, traction_unknown, alpha, beta);
  return {dx * cx.x + dy * cy.x, dx * cx.y + dy * cy.y};
}

}  // namespace

ColumnPair dual_equation_columns(const Segment& s, const Collocation& at, std::uint8_t role,
                                 const EquationConstants& eq, const KernelScale& scale) {
  const bool t_x = (role & traction_x) != 0, t_y = (role & traction_y) != 0;
  const ElementView v = element_view(s, at.xc, at.yc);
  const FrameNormal m = frame_normal(s, at.mx, at.my);
  ElementIntegrals e;
  if (t_x || t_y) velocity_integrals(s, v, m, scale, e.ue, e.ke);
  if (!t_x || !t_y) traction_integrals(s, v, m, scale, e.te, e.he);
  if (at.own) own_element_free_terms(e);
  if ((role & in_frame) != 0)   // densities along the normal n and the tangent (-n_y, n_x)
    return {column_along(e, s.nx, s.ny, t_x, eq.alpha, eq.beta), column_along(e, -s.ny, s.nx, t_y, eq.alpha, eq.beta)};
  return {dual_equation_column(e, 0, t_x, eq.alpha, eq.beta), dual_equation_column(e, 1, t_y, eq.alpha, eq.beta)};
}

void own_element_free_terms(ElementIntegrals& e) {
  e.te = {0.5, 0.0, 0.0, 0.5};
  e.ke = {-0.5, 0.0, 0.0, -0.5};
}

Column dual_equation_column(const ElementIntegrals& e, int b, bool traction_unknown, double alpha, double beta) {
  if (traction_unknown) {
    const double ue_x = b == 0 ? e.ue.xx : e.ue.xy, ue_y = b == 0 ? e.ue.yx : e.ue.yy;
    const double ke_x = b == 0 ? e.ke.xx : e.ke.xy, ke_y = b == 0 ? e.ke.yx : e.ke.yy;
    return {-(alpha * ue_x - beta * ke_x), -(alpha * ue_y - beta * ke_y)};
  }
  const double te_x = b == 0 ? e.te.xx : e.te.xy, te_y = b == 0 ? e.te.yx : e.te.yy;
  const double he_x = b == 0 ? e.he.xx : e.he.xy, he_y = b == 0 ? e.he.yx : e.he.yy;
  return {alpha * te_x - beta * he_x, alpha * te_y - beta * he_y};
}

}  // namespace orm
