#include "model/recovery.hpp"

namespace orm {

void recover_solution(int, std::span<const int>, std::span<const double>, std::span<double>, std::span<double>) {}

std::pair<double, double> body_force(int, std::span<const int>, std::span<const double>, std::span<const double>) {
  return {0.0, 0.0};
}

}  // namespace orm
