#include "output/field_velocities.hpp"

#include <algorithm>
#include <cmath>

#include "operator/element_integrals.hpp"

namespace orm {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double four_pi = 12.566370614359172;

// Velocity and stresslet integrals of one element seen from a field point.
struct FieldKernels {
  Mat2 ue;   // (1/(4 pi mu)) int [ -ln r delta + r r / r^2 ] ds
  Mat2 te;   // -(1/pi) int r r (r.n) / r^4 ds
};

// The velocity kernel is the free-space Stokeslet itself: unlike the boundary
// equation it carries no constant -1/2 delta, so O here lacks the -L/2 term.
FieldKernels field_kernels(const Segment& s, double xc, double yc, double four_pi_mu) {
  const double len = s.len, nx = s.nx, ny = s.ny;
  const ElementView v = element_view(s, xc, yc);
  const double o = len - v.a_n + v.s_log_r;
  const Mat2 gu = rotate_to_global(v.a_n + o, v.h * v.lambda, o + (v.s2 - v.s1) - v.a_n, nx, ny);
  const Mat2 gt = rotate_to_global(v.q, v.b, v.d, nx, ny);
  FieldKernels k;
  k.ue = {gu.xx / four_pi_mu, gu.xy / four_pi_mu, gu.yx / four_pi_mu, gu.yy / four_pi_mu};
  k.te = {gt.xx / -pi, gt.xy / -pi, gt.yx / -pi, gt.yy / -pi};
  return k;
}

// Whether the point (x, y) lies on the element: on one of its nodes, or on
// its line (h = 0 exactly) between them.
bool on_element(const Segment& s, double x, double y) {
  const double d1x = s.x1 - x, d1y = s.y1 - y, d2x = s.x2 - x, d2y = s.y2 - y;
  if ((d1x == 0.0 && d1y == 0.0) || (d2x == 0.0 && d2y == 0.0)) return true;
  const double h = s.nx * d1x + s.ny * d1y;
  const double s1 = -d1x * s.ny + d1y * s.nx, s2 = -d2x * s.ny + d2y * s.nx;
  return h == 0.0 && s1 < 0.0 && s2 > 0.0;
}

// A field point exactly on the boundary is not inside the flow: the
// representation formula does not hold there. It reports the boundary
// velocity instead, the mean over the elements it lies on (two at a node
// shared by neighbours).
void boundary_values_on_the_boundary(const ModelView& model, std::span<const double> u_bnd,
                                     std::span<const double> field_xy, int nfield, std::span<double> field_uv) {
  for (int j = 1; j <= nfield; ++j) {
    const double x = field_xy[2 * j - 2], y = field_xy[2 * j - 1];
    double ux = 0.0, uy = 0.0;
    int count = 0;
    for (int e = 1; e <= model.nelem; ++e) {
      if (!on_element(element_segment(model, e), x, y)) continue;
      ux += u_bnd[2 * e - 2];
      uy += u_bnd[2 * e - 1];
      ++count;
    }
    if (count == 0) continue;
    field_uv[2 * j - 2] = ux / count;
    field_uv[2 * j - 1] = uy / count;
  }
}

}  // namespace

// Boundary representation formula at points inside the flow:
// v(x) = sum_e [ Ue(x, E_e) t_e - Te(x, E_e) u_e ], summed directly, element
// by element (outer loop) and point by point (inner loop).
void field_velocities(const ModelView& model, double visc, std::span<const double> u_bnd,
                      std::span<const double> t_bnd, std::span<const double> field_xy, int nfield,
                      std::span<double> field_uv) {
  const int nelem = model.nelem;
  if (nfield <= 0) return;
  std::fill(field_uv.begin(), field_uv.begin() + 2 * nfield, 0.0);
  const double four_pi_mu = four_pi * visc;
  for (int e = 1; e <= nelem; ++e) {
    const Segment seg = element_segment(model, e);
    const double ux = u_bnd[2 * e - 2], uy = u_bnd[2 * e - 1];
    const double tx = t_bnd[2 * e - 2], ty = t_bnd[2 * e - 1];
    for (int j = 1; j <= nfield; ++j) {
      const FieldKernels k = field_kernels(seg, field_xy[2 * j - 2], field_xy[2 * j - 1], four_pi_mu);
      field_uv[2 * j - 2] += k.ue.xx * tx + k.ue.xy * ty - k.te.xx * ux - k.te.xy * uy;
      field_uv[2 * j - 1] += k.ue.yx * tx + k.ue.yy * ty - k.te.yx * ux - k.te.yy * uy;
    }
  }
  boundary_values_on_the_boundary(model, u_bnd, field_xy, nfield, field_uv);
}

}  // namespace orm
