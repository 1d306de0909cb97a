#pragma once
// Solution recovery (tree order back to element order, solved and prescribed
// values combined by boundary-condition code) and the force on the body.
#include <span>
#include <utility>

namespace orm {

// The body of the report's force is formed by the elements from this number
// on; the elements before it (the enclosing boundary) never contribute.
inline constexpr int first_body_element = 601;

void recover_solution(int nelem, std::span<const int> elem_order, std::span<const double> elem_bc,
                      std::span<double> u_bnd, std::span<double> t_bnd);

// Total force (Fx, Fy) exerted on the body, the elements from 601 on.
std::pair<double, double> body_force(int nelem, std::span<const int> elem_nodes,
                                     std::span<const double> node_xy, std::span<const double> t_bnd);

}  // namespace orm
