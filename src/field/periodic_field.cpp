#include "field/periodic_field.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "base/constants.hpp"
#include "field/fast_field.hpp"
#include "field/field_velocities.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/periodic_mean.hpp"

namespace orm {

std::size_t periodic_field_values(bool direct, const OperatorPlan& plan, const PeriodicCell& cell, cplx mean_flow,
                                  const BoundarySolution& solution, FieldPoints& points) {
  const ModelView& model = plan.v.model;
  const TreeView& tree = plan.v.tree;
  const double visc = plan.v.eq.visc;
  const int np = points.count(), n = model.nelem;
  // A channel's densities are those of its flow less the Poiseuille flow,
  // which the points take back at the end.
  std::vector<double> u_less, t_less;
  const cplx ref = cell.channel() ? channel_reference(model) : cplx(0.0, 0.0);
  BoundarySolution densities = solution;
  if (cell.channel() && cell.gx != 0.0) {
    u_less.assign(solution.u.begin(), solution.u.end());
    t_less.assign(solution.t.begin(), solution.t.end());
    for (int e = 1; e <= n; ++e) {
      const PoiseuilleValues pv = poiseuille(cell, visc, ref, model.midpoint(e), model.normal(e));
      add_pair(u_less, e, -pv.u);
      add_pair(t_less, e, -pv.t);
    }
    densities = BoundarySolution{u_less, t_less};
  }
  std::vector<double> uv(2 * static_cast<std::size_t>(np), 0.0), p(static_cast<std::size_t>(np), 0.0), w(p.size(), 0.0);
  std::size_t bytes = 0;

  // The near images, in the order of the block: summed directly one shift
  // at a time, or through the expansions all at once (every image's far
  // pairs into the points' local series, its near elements at the points
  // less its shift).
  FieldPoints shifted = points;
  // The points on the boundary, which take its values at the end (every
  // point may, for the direct sums).
  std::vector<int> on_boundary(static_cast<std::size_t>(np));
  std::iota(on_boundary.begin(), on_boundary.end(), 1);
  cplx sum_lt(0.0, 0.0);
  for (int e = 1; e <= n; ++e) sum_lt += std::abs(model.end_of(e) - model.start_of(e)) * densities.traction(e);
  std::vector<cplx> shifts;
  for (int a = -cell.reach_x(); a <= cell.reach_x(); ++a)
    for (int b = -cell.reach_y(); b <= cell.reach_y(); ++b) shifts.push_back(cell.lattice(a, b));
  const auto add_values = [&](const FieldPoints& from) {
    for (std::size_t i = 0; i < uv.size(); ++i) uv[i] += from.uv[i];
    if (from.with_pressure())
      for (std::size_t i = 0; i < p.size(); ++i) p[i] += from.p[i];
    if (from.with_vorticity())
      for (std::size_t i = 0; i < w.size(); ++i) w[i] += from.w[i];
  };
  if (direct) {
    field_velocities_over_images(model, visc, densities, shifts, shifted);
    add_values(shifted);
  } else {
    bytes = fast_field_values_over_images(plan, densities, shifts, shifted, &on_boundary).bytes;
    add_values(shifted);
  }
  const cplx uniform = static_cast<double>(shifts.size()) * sum_lt / (2.0 * four_pi * visc);

  // The far images' series.
  const SeriesStore root = far_images_root_series(plan, densities.u, densities.t);
  const cplx origin = expansion_origin(tree.square);
  for (int j = 1; j <= np; ++j) {
    const cplx x = points.position(j);
    const FieldValue far = field_of_local(root[1], x - origin, plan.periodic.far.target_radius, visc);
    cplx v = mean_flow + pair_at(uv, j) - uniform + far.v;
    double pj = p[static_cast<std::size_t>(j - 1)] + far.p, wj = w[static_cast<std::size_t>(j - 1)] + far.w;
    if (cell.channel()) {
      const PoiseuilleValues pv = poiseuille(cell, visc, ref, x, cplx(1.0, 0.0));
      v += pv.u;
      pj += pv.p;
      wj += pv.w;
    }
    points.set_values(j, v, pj, wj);
  }
  // Points exactly on the boundary take its values.
  boundary_values_on_the_boundary(model, visc, solution, on_boundary, points);
  return bytes + sizeof(double) * (shifted.xy.size() + shifted.uv.size() + shifted.p.size() + shifted.w.size() + w.size());
}

}  // namespace orm
