#include "model/recovery.hpp"

#include <cmath>

namespace orm {

namespace {

// Step 1: the solved pairs, held in tree order in t_bnd, move to their
// elements' places in u_bnd.
void copy_solution_to_element_order(std::span<const int> elem_order, std::span<const double> pairs,
                                    std::span<double> u_bnd) {
  for (int k = 1; k <= pair_count(pairs); ++k) set_pair(u_bnd, elem_order[k - 1], pair_at(pairs, k));
}

// Step 2: per element and direction, the solved value is the traction where
// the velocity was prescribed (code exactly 1.0) and the velocity otherwise;
// the prescribed value fills the other field. An element in its frame has
// both pairs along its normal and tangent, turned to global axes after.
void combine_solved_and_prescribed(const ModelView& model, std::span<double> u_bnd, std::span<double> t_bnd) {
  const auto combine = [](double type, double value, double& u, double& t) {
    if (type == 1.0) {
      t = u;
      u = value;
    } else {
      t = value;
    }
  };
  for (int e = 1; e <= model.nelem; ++e) {
    const cplx value = model.prescribed(e);
    combine(model.type_x(e), value.real(), x_of(u_bnd, e), x_of(t_bnd, e));
    combine(model.type_y(e), value.imag(), y_of(u_bnd, e), y_of(t_bnd, e));
    set_pair(u_bnd, e, from_condition_axes(model, e, pair_at(u_bnd, e)));
    set_pair(t_bnd, e, from_condition_axes(model, e, pair_at(t_bnd, e)));
  }
}

}  // namespace

void recover_solution(const SystemLayout& layout, const ModelView& model, std::span<const int> elem_order,
                      std::span<double> u_bnd, std::span<double> t_bnd) {
  copy_solution_to_element_order(elem_order, layout.pairs(std::span<const double>(t_bnd)), u_bnd);
  combine_solved_and_prescribed(model, u_bnd, t_bnd);
}

void add_rigid_velocities(const ModelView& model, std::span<const FreeBody> bodies,
                          std::span<const RigidMotion> motions, std::span<double> u_bnd) {
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    const RigidMotion& m = motions[k];
    for (const int e : bodies[k].elements) {
      const cplx d = model.midpoint(e) - bodies[k].centre;
      add_pair(u_bnd, e, cplx(m.u - m.omega * d.imag(), m.v + m.omega * d.real()));
    }
  }
}

void balance_free_body_loads(const ModelView& model, std::span<const FreeBody> bodies, std::span<double> t_bnd) {
  for (const FreeBody& b : bodies) {
    double sx = 0.0, sy = 0.0, st = 0.0, length = 0.0, inertia = 0.0;
    for (const int e : b.elements) {
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      const cplx d = model.midpoint(e) - b.centre, t = pair_at(std::span<const double>(t_bnd), e);
      sx += t.real() * len;
      sy += t.imag() * len;
      st += (d.real() * t.imag() - d.imag() * t.real()) * len;
      length += len;
      inertia += std::norm(d) * len;
    }
    const cplx uniform((b.fx - sx) / length, (b.fy - sy) / length);
    const double turn = inertia > 0.0 ? (b.torque - st) / inertia : 0.0;
    for (const int e : b.elements) {
      const cplx d = model.midpoint(e) - b.centre;
      add_pair(t_bnd, e, uniform + turn * cplx(-d.imag(), d.real()));
    }
  }
}

// The traction t = sigma.n uses the element normal, which points out of the
// fluid, i.e. into the body for a body traversed clockwise. The force the
// fluid exerts on the body is the integral of sigma.(-n), that is minus the
// sum of t times the element length.
std::pair<double, double> body_force(const ModelView& model, std::span<const double> t_bnd) {
  double fx = 0.0, fy = 0.0;
  for (int e = first_body_element; e <= model.nelem; ++e) {
    const cplx d = model.start_of(e) - model.end_of(e);
    const double len = std::sqrt(d.real() * d.real() + d.imag() * d.imag());
    fx = fx - x_of(t_bnd, e) * len;
    fy = fy - y_of(t_bnd, e) * len;
  }
  return {fx, fy};
}

}  // namespace orm
