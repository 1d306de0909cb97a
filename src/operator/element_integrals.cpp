#include "operator/element_integrals.hpp"

#include <cmath>

namespace orm {

ElementView element_view(double x1, double y1, double x2, double y2, double nx, double ny, double xc, double yc) {
  ElementView v;
  const double d1x = x1 - xc, d1y = y1 - yc;
  const double d2x = x2 - xc, d2y = y2 - yc;
  v.r1 = std::sqrt(d1x * d1x + d1y * d1y);
  v.r2 = std::sqrt(d2x * d2x + d2y * d2y);
  v.h = nx * d1x + ny * d1y;
  v.s1 = -d1x * ny + d1y * nx;
  v.s2 = -d2x * ny + d2y * nx;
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

}  // namespace orm
