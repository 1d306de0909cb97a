#include "operator/expansion_tables.hpp"

#include <cstddef>
#include <vector>

namespace orm {

namespace {

constexpr std::size_t width = expansion_table_width;

struct Tables {
  std::vector<double> pascal, m2l, cross, inv, m2l_padded, pascal_padded, pascal_transposed;

  Tables() : pascal(width * width, 0.0), m2l(width * width, 0.0), cross(width * width, 0.0), inv(width + 1, 0.0) {
    for (std::size_t n = 0; n < width; ++n) {
      pascal[n * width] = 1.0;
      for (std::size_t k = 1; k <= n; ++k)
        pascal[n * width + k] = pascal[(n - 1) * width + k - 1] + (k < n ? pascal[(n - 1) * width + k] : 0.0);
    }
    for (std::size_t n = 1; n <= width; ++n) inv[n] = 1.0 / static_cast<double>(n);
    // T(j, k) = C(j + k - 1, k) / j for j >= 1, by T(j, k) = T(j, k - 1) (j + k - 1) / k
    // starting from T(j, 0) = 1/j; the products stay far from the double range
    // (the largest entry is about 4e58).
    for (std::size_t k = 1; k < width; ++k) m2l[k] = inv[k];
    for (std::size_t j = 1; j < width; ++j) {
      double t = inv[j];
      m2l[j * width] = t;
      for (std::size_t k = 1; k < width; ++k) {
        t = t * static_cast<double>(j + k - 1) * inv[k];
        m2l[j * width + k] = t;
      }
    }
    constexpr std::size_t pw = padded_table_width;
    m2l_padded.assign(width * pw, 0.0);
    pascal_padded.assign(width * pw, 0.0);
    pascal_transposed.assign(width * pw, 0.0);
    for (std::size_t j = 0; j < width; ++j)
      for (std::size_t k = 0; k < width; ++k) {
        m2l_padded[j * pw + k] = m2l[j * width + k];
        pascal_padded[j * pw + k] = pascal[j * width + k];
        pascal_transposed[k * pw + j] = pascal[j * width + k];
      }
    // C(j + k, k) = C(j + k - 1, k) (j + k) / j, row by row from C(k, k) = 1.
    for (std::size_t k = 0; k < width; ++k) cross[k] = 1.0;
    for (std::size_t j = 1; j < width; ++j)
      for (std::size_t k = 0; k < width; ++k)
        cross[j * width + k] = cross[(j - 1) * width + k] * static_cast<double>(j + k) * inv[j];
  }
};

const Tables& tables() {
  static const Tables t;   // built on first use, read-only afterwards
  return t;
}

}  // namespace

std::span<const double> binomial_row(int n) {
  return std::span<const double>(tables().pascal).subspan(static_cast<std::size_t>(n) * width, n + 1);
}

std::span<const double> binomial_table() { return tables().pascal; }
std::span<const double> multipole_to_local_table() { return tables().m2l; }
std::span<const double> multipole_to_local_padded_table() { return tables().m2l_padded; }
std::span<const double> binomial_padded_table() { return tables().pascal_padded; }
std::span<const double> binomial_transposed_padded_table() { return tables().pascal_transposed; }
std::span<const double> moments_to_conjugate_local_table() { return tables().cross; }

std::span<const double> reciprocals() { return tables().inv; }

void prepare_expansion_tables() { tables(); }

}  // namespace orm
