#include "field/field_velocities.hpp"

#include <cstddef>
#include <numeric>
#include <vector>

#include "field/field_kernels.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

namespace {

constexpr double four_pi = 12.566370614359172;
constexpr double pi = 3.141592653589793;

}  // namespace

// A field point exactly on the boundary is not inside the flow: the
// representation formula does not hold there. It reports the boundary
// values instead, the mean over the elements it lies on (two at a node
// shared by neighbours).
void boundary_values_on_the_boundary(const ModelView& model, std::span<const double> u_bnd,
                                     std::span<const double> t_bnd, std::span<const double> field_xy,
                                     std::span<const int> points, std::span<double> field_uv,
                                     std::span<double> field_p) {
  for (const int j : points) {
    const double x = field_xy[2 * j], y = field_xy[2 * j + 1];
    double ux = 0.0, uy = 0.0, p = 0.0;
    int count = 0;
    for (int e = 1; e <= model.nelem; ++e) {
      const Segment s = element_segment(model, e);
      if (!on_element(s, x, y)) continue;
      ux += u_bnd[2 * e - 2];
      uy += u_bnd[2 * e - 1];
      p += wall_pressure(s.nx, s.ny, t_bnd[2 * e - 2], t_bnd[2 * e - 1]);
      ++count;
    }
    if (count == 0) continue;
    field_uv[2 * j] = ux / count;
    field_uv[2 * j + 1] = uy / count;
    if (!field_p.empty()) field_p[j] = p / count;
  }
}

// Boundary representation formula at points inside the flow:
// v(x) = sum_e [ Ue°(x, E_e) t_e - Te(x, E_e) u_e ] and
// p(x) = sum_e [ Pt(x, E_e) . t_e + Pu(x, E_e) . u_e ], summed directly,
// element by element in element order for each point.
void field_velocities(const ModelView& model, double visc, std::span<const double> u_bnd,
                      std::span<const double> t_bnd, std::span<const double> field_xy, int nfield,
                      std::span<double> field_uv, std::span<double> field_p) {
  const int nelem = model.nelem;
  if (nfield <= 0) return;
  const double four_pi_mu = four_pi * visc, mu_over_pi = visc / pi;
  const bool with_pressure = !field_p.empty();
  std::vector<Segment> segments(static_cast<std::size_t>(nelem));
  for (int e = 1; e <= nelem; ++e) segments[e - 1] = element_segment(model, e);
#pragma omp parallel for schedule(dynamic, 64)
  for (int j = 0; j < nfield; ++j) {
    const double xc = field_xy[2 * j], yc = field_xy[2 * j + 1];
    double vx = 0.0, vy = 0.0, p = 0.0;
    for (int e = 1; e <= nelem; ++e) {
      const FieldKernels k = field_kernels(segments[e - 1], xc, yc, four_pi_mu, mu_over_pi);
      const double ux = u_bnd[2 * e - 2], uy = u_bnd[2 * e - 1];
      const double tx = t_bnd[2 * e - 2], ty = t_bnd[2 * e - 1];
      vx += k.ue.xx * tx + k.ue.xy * ty - k.te.xx * ux - k.te.xy * uy;
      vy += k.ue.yx * tx + k.ue.yy * ty - k.te.yx * ux - k.te.yy * uy;
      if (with_pressure) p += k.pt_x * tx + k.pt_y * ty + k.pu_x * ux + k.pu_y * uy;
    }
    field_uv[2 * j] = vx;
    field_uv[2 * j + 1] = vy;
    if (with_pressure) field_p[j] = p;
  }
  std::vector<int> all(static_cast<std::size_t>(nfield));
  std::iota(all.begin(), all.end(), 0);
  boundary_values_on_the_boundary(model, u_bnd, t_bnd, field_xy, all, field_uv, field_p);
}

}  // namespace orm
