#include "field/field_velocities.hpp"

#include <cstddef>
#include <numeric>
#include <vector>

#include "base/constants.hpp"
#include "field/element_results.hpp"
#include "field/field_kernels.hpp"
#include "operator/element_integrals.hpp"

namespace orm {

// A field point exactly on the boundary is not inside the flow: the
// representation formula does not hold there. It reports the boundary
// values instead (the velocity, -t.n and the wall's vorticity), the mean over the
// elements it lies on (two at a node shared by neighbours).
void boundary_values_on_the_boundary(const ModelView& model, double visc, const BoundarySolution& solution,
                                     std::span<const int> which, FieldPoints& points) {
  if (which.empty()) return;
  const std::vector<double> wall = wall_vorticities(model, visc, solution);
  for (const int j : which) {
    const cplx at = points.position(j);
    const double x = at.real(), y = at.imag();
    double ux = 0.0, uy = 0.0, p = 0.0, w = 0.0;
    int count = 0;
    for (int e = 1; e <= model.nelem; ++e) {
      const Segment s = element_segment(model, e);
      if (!on_element(s, x, y)) continue;
      const cplx u = solution.velocity(e), t = solution.traction(e);
      ux += u.real();
      uy += u.imag();
      p += wall_pressure(s.nx, s.ny, t.real(), t.imag());
      w += wall[static_cast<std::size_t>(e - 1)];
      ++count;
    }
    if (count == 0) continue;
    points.set_values(j, cplx(ux / count, uy / count), p / count, w / count);
  }
}

// Boundary representation formula at points inside the flow:
// v(x) = sum_e [ Ue°(x, E_e) t_e - Te(x, E_e) u_e ],
// p(x) = sum_e [ Pt(x, E_e) . t_e + Pu(x, E_e) . u_e ] and w(x) likewise
// with Wt, Wu, summed directly, element by element in element order for
// each point.
void field_velocities(const ModelView& model, double visc, const BoundarySolution& solution, FieldPoints& points) {
  const int nelem = model.nelem, nfield = points.count();
  if (nfield <= 0) return;
  const double four_pi_mu = four_pi * visc, mu_over_pi = visc / pi;
  const bool with_pressure = points.with_pressure(), with_vorticity = points.with_vorticity();
  std::vector<Segment> segments(static_cast<std::size_t>(nelem));
  for (int e = 1; e <= nelem; ++e) segments[e - 1] = element_segment(model, e);
  // A point costs nelem integrals: a few points (a profile across a
  // channel) are dealt out one at a time.
  const int chunk = nfield >= 64 * 16 ? 64 : 1;
#pragma omp parallel for schedule(dynamic, chunk)
  for (int j = 1; j <= nfield; ++j) {
    const cplx at = points.position(j);
    double vx = 0.0, vy = 0.0, p = 0.0, w = 0.0;
    for (int e = 1; e <= nelem; ++e) {
      const FieldKernels k = field_kernels(segments[e - 1], at.real(), at.imag(), four_pi_mu, mu_over_pi);
      const cplx u = solution.velocity(e), t = solution.traction(e);
      const double ux = u.real(), uy = u.imag(), tx = t.real(), ty = t.imag();
      vx += k.ue.xx * tx + k.ue.xy * ty - k.te.xx * ux - k.te.xy * uy;
      vy += k.ue.yx * tx + k.ue.yy * ty - k.te.yx * ux - k.te.yy * uy;
      if (with_pressure) p += k.pt_x * tx + k.pt_y * ty + k.pu_x * ux + k.pu_y * uy;
      if (with_vorticity) w += k.wt_x * tx + k.wt_y * ty + k.wu_x * ux + k.wu_y * uy;
    }
    points.set_values(j, cplx(vx, vy), p, w);
  }
  std::vector<int> all(static_cast<std::size_t>(nfield));
  std::iota(all.begin(), all.end(), 1);
  boundary_values_on_the_boundary(model, visc, solution, all, points);
}

void field_velocities_over_images(const ModelView& model, double visc, const BoundarySolution& solution,
                                  std::span<const cplx> shifts, FieldPoints& points) {
  FieldPoints image = points;
  std::vector<double> uv(points.uv.size(), 0.0), p(points.p.size(), 0.0), w(points.w.size(), 0.0);
  for (const cplx s : shifts) {
    for (int j = 1; j <= points.count(); ++j) set_pair(image.xy, j, points.position(j) - s);
    field_velocities(model, visc, solution, image);
    for (std::size_t i = 0; i < uv.size(); ++i) uv[i] += image.uv[i];
    for (std::size_t i = 0; i < p.size(); ++i) p[i] += image.p[i];
    for (std::size_t i = 0; i < w.size(); ++i) w[i] += image.w[i];
  }
  points.uv = std::move(uv);
  points.p = std::move(p);
  points.w = std::move(w);
}

}  // namespace orm
