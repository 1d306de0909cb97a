#include "output/model_field_file.hpp"

namespace orm {

void write_model_field_file(std::FILE*, int, std::span<const double>, std::span<const int>,
                            std::span<const double>, int, std::span<const double>, std::span<const double>) {}

}  // namespace orm
