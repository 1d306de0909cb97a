#include "output/field_velocities.hpp"

namespace orm {

void field_velocities(std::span<const double>, int, std::span<double>, std::span<const double>, int,
                      std::span<const int>, std::span<const double>, std::span<const double>,
                      std::span<const double>, double) {}

}  // namespace orm
