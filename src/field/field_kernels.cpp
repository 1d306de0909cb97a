#include "field/field_kernels.hpp"

#include "base/constants.hpp"

namespace orm {

// The velocity kernel is the free-space Stokeslet itself: unlike the boundary
// equation it carries no constant -1/2 delta, so O here lacks the -L/2 term.
FieldKernels field_kernels(const Segment& s, double xc, double yc, double four_pi_mu, double mu_over_pi) {
  const double len = s.len, nx = s.nx, ny = s.ny;
  const ElementView v = element_view(s, xc, yc);
  const double o = len - v.a_n + v.s_log_r;
  const Mat2 gu = rotate_to_global(v.a_n + o, v.h * v.lambda, o + (v.s2 - v.s1) - v.a_n, nx, ny);
  const Mat2 gt = rotate_to_global(v.q, v.b, v.d, nx, ny);
  FieldKernels k;
  k.ue = {gu.xx / four_pi_mu, gu.xy / four_pi_mu, gu.yx / four_pi_mu, gu.yy / four_pi_mu};
  k.te = {gt.xx / -pi, gt.xy / -pi, gt.yx / -pi, gt.yy / -pi};
  // Pressure vectors from their normal and tangential parts; tau = (-n_y, n_x).
  const double t_n = -v.theta_s / two_pi, t_t = -v.lambda / two_pi;
  const double u_n = -mu_over_pi * v.a_c, u_t = mu_over_pi * v.h_a_g;
  k.pt_x = t_n * nx - t_t * ny;
  k.pt_y = t_n * ny + t_t * nx;
  k.pu_x = u_n * nx - u_t * ny;
  k.pu_y = u_n * ny + u_t * nx;
  // Vorticity vectors likewise: Wt = (theta_s tau - lambda n) / (2 pi mu),
  // Wu = (a_c tau + h a_g n) / pi.
  const double two_pi_mu = 0.5 * four_pi_mu;
  const double wt_n = -v.lambda / two_pi_mu, wt_t = v.theta_s / two_pi_mu;
  const double wu_n = v.h_a_g / pi, wu_t = v.a_c / pi;
  k.wt_x = wt_n * nx - wt_t * ny;
  k.wt_y = wt_n * ny + wt_t * nx;
  k.wu_x = wu_n * nx - wu_t * ny;
  k.wu_y = wu_n * ny + wu_t * nx;
  return k;
}

bool on_element(const Segment& s, double x, double y) {
  const double d1x = s.x1 - x, d1y = s.y1 - y, d2x = s.x2 - x, d2y = s.y2 - y;
  if ((d1x == 0.0 && d1y == 0.0) || (d2x == 0.0 && d2y == 0.0)) return true;
  const double h = s.nx * d1x + s.ny * d1y;
  const double s1 = -d1x * s.ny + d1y * s.nx, s2 = -d2x * s.ny + d2y * s.nx;
  return h == 0.0 && s1 < 0.0 && s2 > 0.0;
}

}  // namespace orm
