#include "model/recovery.hpp"

#include <cmath>

namespace orm {

namespace {

// Step 1: the solved pairs, held in tree order in t_bnd, move to their
// elements' places in u_bnd.
void copy_solution_to_element_order(int nelem, std::span<const int> elem_order, std::span<const double> t_bnd,
                                    std::span<double> u_bnd) {
  for (int k = 1; k <= nelem; ++k) {
    const int e = elem_order[k - 1];
    u_bnd[2 * e - 2] = t_bnd[2 * k - 2];
    u_bnd[2 * e - 1] = t_bnd[2 * k - 1];
  }
}

// Step 2: per element and direction, the solved value is the traction where
// the velocity was prescribed (code exactly 1.0) and the velocity otherwise;
// the prescribed value fills the other field.
void combine_solved_and_prescribed(int nelem, std::span<const double> elem_bc, std::span<double> u_bnd,
                                   std::span<double> t_bnd) {
  for (int e = 1; e <= nelem; ++e) {
    for (int c = 0; c < 2; ++c) {
      const double type = elem_bc[4 * e - 4 + c];
      const double value = elem_bc[4 * e - 2 + c];
      const int i = 2 * e - 2 + c;
      if (type == 1.0) {
        t_bnd[i] = u_bnd[i];
        u_bnd[i] = value;
      } else {
        t_bnd[i] = value;
      }
    }
  }
}

}  // namespace

void recover_solution(int nelem, std::span<const int> elem_order, std::span<const double> elem_bc,
                      std::span<double> u_bnd, std::span<double> t_bnd) {
  copy_solution_to_element_order(nelem, elem_order, t_bnd, u_bnd);
  combine_solved_and_prescribed(nelem, elem_bc, u_bnd, t_bnd);
}

// The traction t = sigma.n uses the element normal, which points out of the
// fluid, i.e. into the body for a body traversed clockwise. The force the
// fluid exerts on the body is the integral of sigma.(-n), that is minus the
// sum of t times the element length.
std::pair<double, double> body_force(int nelem, std::span<const int> elem_nodes, std::span<const double> node_xy,
                                     std::span<const double> t_bnd) {
  double fx = 0.0, fy = 0.0;
  for (int e = first_body_element; e <= nelem; ++e) {
    const int a = elem_nodes[2 * e - 2], b = elem_nodes[2 * e - 1];
    const double dx = node_xy[2 * a - 2] - node_xy[2 * b - 2];
    const double dy = node_xy[2 * a - 1] - node_xy[2 * b - 1];
    const double len = std::sqrt(dx * dx + dy * dy);
    fx = fx - t_bnd[2 * e - 2] * len;
    fy = fy - t_bnd[2 * e - 1] * len;
  }
  return {fx, fy};
}

}  // namespace orm
