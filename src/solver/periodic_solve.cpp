#include "solver/periodic_solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fatal.hpp"
#include "model/free_bodies.hpp"
#include "model/recovery.hpp"
#include "operator/couplings.hpp"
#include "operator/periodic_mean.hpp"

namespace orm {

namespace {

// The velocities and tractions (element order) of a solved system vector
// (tree order, the free bodies' motions after the pairs): the solved value
// where the roles say, the prescribed one (or zero for a solve without
// boundary values) in the other field, and the free bodies' rigid motions,
// as recovery combines them.
void element_values(const BoundarySystem& sys, std::span<const double> whole, bool data,
                    std::span<const FreeBody> bodies, std::vector<double>& u, std::vector<double>& t) {
  const ModelView& model = sys.op.v.model;
  const int n = model.nelem;
  const std::span<const double> x = sys.layout.pairs(whole);
  u.assign(2 * static_cast<std::size_t>(n), 0.0);
  t.assign(u.size(), 0.0);
  for (int p = 1; p <= n; ++p) {
    const int e = sys.op.v.tree.elem_order[p - 1];
    const cplx solved = pair_at(x, p), given = data ? model.prescribed(e) : cplx(0.0, 0.0);
    const auto put = [&](double type, double s, double g, double& ue, double& te) {
      if (type == 1.0) {
        te = s;
        ue = g;
      } else {
        ue = s;
        te = g;
      }
    };
    put(model.type_x(e), solved.real(), given.real(), x_of(u, e), x_of(t, e));
    put(model.type_y(e), solved.imag(), given.imag(), y_of(u, e), y_of(t, e));
    // An element in its frame holds its normal and tangential components.
    set_pair(u, e, from_condition_axes(model, e, pair_at(u, e)));
    set_pair(t, e, from_condition_axes(model, e, pair_at(t, e)));
  }
  add_rigid_velocities(model, bodies, rigid_motions(bodies, sys.layout.extra(whole)), u);
}

double element_length(const ModelView& m, int e) { return std::abs(m.end_of(e) - m.start_of(e)); }

// sum_e t_e L_e: minus the fluid's force on all boundaries.
cplx traction_sum(const ModelView& m, std::span<const double> t) {
  cplx s(0.0, 0.0);
  for (int e = 1; e <= m.nelem; ++e) s += element_length(m, e) * pair_at(t, e);
  return s;
}

// sum over the bodies of int_B u dA = -sum_e x_e (u_e . n_e) L_e (closed
// contours only; n points out of the fluid, into the body).
cplx body_velocity_integral(const ModelView& m, std::span<const double> u) {
  cplx s(0.0, 0.0);
  for (int e = 1; e <= m.nelem; ++e) {
    const cplx ue = pair_at(u, e), n = m.normal(e);
    const double un = ue.real() * n.real() + ue.imag() * n.imag();
    if (un != 0.0) s -= m.midpoint(e) * (un * element_length(m, e));
  }
  return s;
}

// Whether the model has boundary values or external loads on free bodies.
bool any_boundary_data(const BoundarySystem& sys) {
  const ModelView& m = sys.op.v.model;
  for (int e = 1; e <= m.nelem; ++e)
    if (m.prescribed(e) != cplx(0.0, 0.0)) return true;
  const std::vector<double>& loads = sys.op.couplings.border.rhs;
  return std::any_of(loads.begin(), loads.end(), [](double v) { return v != 0.0; });
}

// The fluid's area and int_fluid u_p dA of the Poiseuille flow over one
// period, by the divergence theorem on its boundary (the walls and the
// bodies; the cross-sections add nothing): area = sum y n_y L,
// int u_p = sum (gx/2mu) (y - y_c)^3 / 3 n_y L, two Gauss points per element.
struct ChannelMeasures {
  double fluid_area = 0.0, poiseuille_flux = 0.0;
};
ChannelMeasures channel_measures(const ModelView& m, const PeriodicCell& cell, double visc, cplx ref) {
  ChannelMeasures c;
  const double g = 0.5 / std::sqrt(3.0);
  for (int e = 1; e <= m.nelem; ++e) {
    const cplx a = m.start_of(e), b = m.end_of(e);
    const double ny = m.normal(e).imag(), half = 0.5 * element_length(m, e);
    for (const double s : {0.5 - g, 0.5 + g}) {
      const double y = (a + s * (b - a)).imag() - ref.imag();
      c.fluid_area += y * ny * half;
      c.poiseuille_flux += cell.gx / (2.0 * visc) * y * y * y / 3.0 * ny * half;
    }
  }
  return c;
}

}  // namespace

void finish_periodic_recovery(const ModelView& model, const PeriodicCell& cell, double visc, std::span<double> u,
                              std::span<double> t) {
  if (!cell.channel() || cell.gx == 0.0) return;
  // Recovery combined the solved values (of the flow less the Poiseuille
  // flow) with the model's own prescribed ones: the solved ones take the
  // Poiseuille flow back.
  const cplx ref = channel_reference(model);
  for (int e = 1; e <= model.nelem; ++e) {
    const PoiseuilleValues pv = poiseuille(cell, visc, ref, model.midpoint(e), model.normal(e));
    // The solved components (in the element's condition axes) take the flow back.
    const cplx pu = to_condition_axes(model, e, pv.u), pt = to_condition_axes(model, e, pv.t);
    cplx ue = to_condition_axes(model, e, pair_at(u, e)), te = to_condition_axes(model, e, pair_at(t, e));
    if (model.type_x(e) == 1.0)
      te = cplx(te.real() + pt.real(), te.imag());
    else
      ue = cplx(ue.real() + pu.real(), ue.imag());
    if (model.type_y(e) == 1.0)
      te = cplx(te.real(), te.imag() + pt.imag());
    else
      ue = cplx(ue.real(), ue.imag() + pu.imag());
    set_pair(u, e, from_condition_axes(model, e, ue));
    set_pair(t, e, from_condition_axes(model, e, te));
  }
}

PeriodicResult solve_periodic(BoundarySystem& sys, const PeriodicCell& cell, std::span<const FreeBody> bodies,
                              const SolveOptions& options) {
  PeriodicResult r;
  const ModelView& model = sys.op.v.model;
  const double visc = sys.op.v.eq.visc;
  const CellIntegralKernels kernels = cell_integral_kernels(sys.op.periodic, model, sys.op.v.tree, visc);
  // The system vector: the element pairs and the free bodies' motions.
  const std::span<double> x = sys.arrays.t_bnd.first(static_cast<std::size_t>(sys.layout.n()));
  std::vector<double> u, t;

  if (cell.channel()) {
    // The boundary values less the Poiseuille flow's, for the solve.
    const cplx ref = channel_reference(model);
    std::vector<double> saved(model.elem_bc.begin(), model.elem_bc.end());
    for (int e = 1; e <= model.nelem; ++e) {
      const PoiseuilleValues pv = poiseuille(cell, visc, ref, model.midpoint(e), model.normal(e));
      // An element in its frame prescribes its normal and tangential components.
      const cplx pu = to_condition_axes(model, e, pv.u), pt = to_condition_axes(model, e, pv.t);
      const cplx v = model.prescribed(e);
      const double vx = model.type_x(e) == 1.0 ? v.real() - pu.real() : v.real() - pt.real();
      const double vy = model.type_y(e) == 1.0 ? v.imag() - pu.imag() : v.imag() - pt.imag();
      model.set_condition(e, model.type_x(e), model.type_y(e), cplx(vx, vy));
    }
    r.solves.push_back(solve(sys, options));
    element_values(sys, x, true, bodies, u, t);
    std::copy(saved.begin(), saved.end(), model.elem_bc.begin());
    // The flux: E over the strip (zero outside the fluid) and the
    // Poiseuille flow's over the fluid.
    const ChannelMeasures cm = channel_measures(model, cell, visc, ref);
    // The bodies count with their own velocity, the Poiseuille flow's part included.
    std::vector<double> u_full(u);
    for (int e = 1; e <= model.nelem; ++e)
      add_pair(u_full, e, poiseuille(cell, visc, ref, model.midpoint(e), model.normal(e)).u);
    const cplx flux = cell_integral_of_flow(sys.op, kernels, u, t) + cplx(cm.poiseuille_flux, 0.0) +
                      body_velocity_integral(model, u_full);
    r.flow_rate = flux.real() / cell.lx;
    r.mean_velocity = flux / cm.fluid_area;
    r.pressure_gradient = cplx(cell.gx, 0.0);
    // Forces with the Poiseuille flow's tractions.
    cplx force(0.0, 0.0);
    for (int e = 1; e <= model.nelem; ++e)
      force -= element_length(model, e) *
               (pair_at(t, e) + poiseuille(cell, visc, ref, model.midpoint(e), model.normal(e)).t);
    r.force_x = force.real();
    r.force_y = force.imag();
    return r;
  }

  // Doubly periodic: the solves, each with its traction sum and mean velocity.
  struct Flow {
    std::vector<double> x;
    cplx g, mean, u_mean;
  };
  const double area = cell.area();
  const auto run = [&](bool data, cplx mean_flow) {
    SolveOptions o = options;
    o.boundary_data = data;
    o.mean_flow = mean_flow;
    // A moved geometry's last solution guesses the flow of the model's data,
    // not the mean flows', which start from zero.
    if (!data) o.initial = {};
    r.solves.push_back(solve(sys, o));
    Flow f;
    f.x.assign(x.begin(), x.end());
    element_values(sys, x, data, bodies, u, t);
    f.g = traction_sum(model, t) / area;
    f.u_mean = mean_flow;
    f.mean = mean_flow + (cell_integral_of_flow(sys.op, kernels, u, t) + body_velocity_integral(model, u)) / area;
    return f;
  };
  const bool data = any_boundary_data(sys);
  Flow f0;
  f0.x.assign(x.size(), 0.0);
  if (data) f0 = run(true, cplx(0.0, 0.0));
  const Flow fx = run(false, cplx(1.0, 0.0)), fy = run(false, cplx(0.0, 1.0));
  // The mean flows' weights a, b. With fixed bodies their forces fix them:
  // a fx.g + b fy.g = G - f0.g. With free bodies alone the mean flows take
  // no force (the bodies move with them) and G balances the bodies' loads
  // (checked with the model); the flow is then fixed up to a uniform
  // velocity, taken so that the cell's mean velocity (the volume flux of
  // fluid and bodies) is zero: a fx.mean + b fy.mean = -f0.mean.
  const bool free_alone = !bodies.empty() && only_free_bodies_hold_velocities(model, bodies);
  const cplx col_a = free_alone ? fx.mean : fx.g, col_b = free_alone ? fy.mean : fy.g;
  const cplx rhs = free_alone ? -f0.mean : cplx(cell.gx, cell.gy) - f0.g;
  const double m00 = col_a.real(), m01 = col_b.real(), m10 = col_a.imag(), m11 = col_b.imag();
  const double det = m00 * m11 - m01 * m10;
  // The mean flows must load the bodies: a cell whose boundaries all carry
  // a prescribed traction has no force to balance a pressure gradient.
  if (!(std::abs(det) > 1e-300) || !std::isfinite(det))
    fatal_stop(" input.dat" + (cell.line > 0 ? ", line " + std::to_string(cell.line) : std::string()) +
               ": the periodic cell's boundaries take no force from a mean flow (every element has its traction "
               "prescribed?), so no pressure gradient can drive it; prescribe the velocity on the bodies");
  const double a = (rhs.real() * m11 - m01 * rhs.imag()) / det, b = (m00 * rhs.imag() - m10 * rhs.real()) / det;
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = f0.x[i] + a * fx.x[i] + b * fy.x[i];
  if (!sys.owned.empty()) {
    const std::span<const double> pairs = sys.layout.pairs(std::span<const double>(x));
    std::copy(pairs.begin(), pairs.end(), sys.block_arrays.t_bnd.begin());
  }
  r.mean_flow = f0.u_mean + a * fx.u_mean + b * fy.u_mean;
  r.mean_velocity = f0.mean + a * fx.mean + b * fy.mean;
  r.pressure_gradient = f0.g + a * fx.g + b * fy.g;
  const cplx force = -(r.pressure_gradient * area);
  r.force_x = force.real();
  r.force_y = force.imag();
  // K = -mu [<u>_x <u>_y] [G_x G_y]^-1.
  const double i00 = m11 / det, i01 = -m01 / det, i10 = -m10 / det, i11 = m00 / det;
  const double u00 = fx.mean.real(), u01 = fy.mean.real(), u10 = fx.mean.imag(), u11 = fy.mean.imag();
  // A cell of free bodies alone moves with any mean flow: no permeability.
  r.has_permeability = !free_alone;
  r.permeability[0] = -visc * (u00 * i00 + u01 * i10);
  r.permeability[1] = -visc * (u00 * i01 + u01 * i11);
  r.permeability[2] = -visc * (u10 * i00 + u11 * i10);
  r.permeability[3] = -visc * (u10 * i01 + u11 * i11);
  return r;
}

}  // namespace orm
