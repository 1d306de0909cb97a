#pragma once
// Solution recovery (tree order back to element order, solved and prescribed
// values combined by boundary-condition code) and the force on the body.
#include <span>
#include <utility>

#include "base/system_layout.hpp"
#include "base/views.hpp"
#include "model/free_bodies.hpp"

namespace orm {

// The body of the report's force is formed by the elements from this number
// on; the elements before it (the enclosing boundary) never contribute.
inline constexpr int first_body_element = 601;

// The boundary solution in element order: the element pairs of the solved
// vector (t_bnd, laid out by `layout`, in tree order) combined with the
// model's prescribed values into the velocity of every element (u_bnd) and
// its traction (t_bnd), both in element order afterwards.
void recover_solution(const SystemLayout& layout, const ModelView& model, std::span<const int> elem_order,
                      std::span<double> u_bnd, std::span<double> t_bnd);

// Total force (Fx, Fy) exerted on the body, the elements from 601 on.
// Adds the free bodies' rigid velocities U + Omega x (x_m - c) to the
// velocities (element order) of their elements, which recovery gave their
// prescribed slip velocity.
void add_rigid_velocities(const ModelView& model, std::span<const FreeBody> bodies,
                          std::span<const RigidMotion> motions, std::span<double> u_bnd);

// The solve meets the free bodies' force and torque balance only to its
// tolerance; this adds to every free body's tractions (element order) the
// uniform traction and the rotation density (about its centroid) that make
// the fluid's force and torque on it exactly minus the external ones (to
// rounding). The two corrections do not disturb each other (the centroid
// is the midpoints' weighted by length), and their size is the solve's
// residual in those rows.
void balance_free_body_loads(const ModelView& model, std::span<const FreeBody> bodies, std::span<double> t_bnd);

// t_bnd: the tractions in element order.
std::pair<double, double> body_force(const ModelView& model, std::span<const double> t_bnd);

}  // namespace orm
