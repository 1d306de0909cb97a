#include "model/read_model.hpp"

namespace orm {

void read_model(InputReader&, int, std::span<double>, std::span<double>, std::span<int>, std::span<double>,
                std::span<double>, std::span<double>, int, double&, double&, double&, double&) {}

}  // namespace orm
