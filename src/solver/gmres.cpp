/*
 * Returns a value-initialised result without calling either operation or writing to any span.
 */
#include "solver/gmres.hpp"

namespace orm {

GmresResult gmres_solve(int, std::span<const double>, std::span<double>, SolverOperation, SolverOperation, void*,
                        std::span<const int>, double&, std::span<double>, const Report&) {
  return {};
}

}  // namespace orm
