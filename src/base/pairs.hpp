#pragma once
// Vectors of pairs: the x and y components of the item numbered i (a node,
// an element, a field point, a tree position; numbered from 1) stand at
// entries 2i - 2 and 2i - 1. Every array of coordinates, normals, velocities
// and tractions, and every density vector in tree order, is laid out so;
// these are the only places that decode the layout.
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace orm {

using cplx = std::complex<double>;

// The pair of item i as the complex number x + i y.
inline cplx pair_at(std::span<const double> v, int i) {
  const std::size_t k = 2 * static_cast<std::size_t>(i - 1);
  return {v[k], v[k + 1]};
}
inline cplx pair_at(std::span<double> v, int i) { return pair_at(std::span<const double>(v), i); }

// The x and y components of item i, for writing.
inline double& x_of(std::span<double> v, int i) { return v[2 * static_cast<std::size_t>(i - 1)]; }
inline double& y_of(std::span<double> v, int i) { return v[2 * static_cast<std::size_t>(i - 1) + 1]; }
inline double x_of(std::span<const double> v, int i) { return v[2 * static_cast<std::size_t>(i - 1)]; }
inline double y_of(std::span<const double> v, int i) { return v[2 * static_cast<std::size_t>(i - 1) + 1]; }

// The same for vectors (which convert to both kinds of span).
inline cplx pair_at(const std::vector<double>& v, int i) { return pair_at(std::span<const double>(v), i); }
inline double& x_of(std::vector<double>& v, int i) { return x_of(std::span<double>(v), i); }
inline double& y_of(std::vector<double>& v, int i) { return y_of(std::span<double>(v), i); }
inline double x_of(const std::vector<double>& v, int i) { return x_of(std::span<const double>(v), i); }
inline double y_of(const std::vector<double>& v, int i) { return y_of(std::span<const double>(v), i); }

inline void set_pair(std::span<double> v, int i, cplx z) {
  x_of(v, i) = z.real();
  y_of(v, i) = z.imag();
}

// Adds z to item i's pair, component by component.
inline void add_pair(std::span<double> v, int i, cplx z) {
  x_of(v, i) += z.real();
  y_of(v, i) += z.imag();
}

// The pairs of the items first .. first + count - 1: 2 count entries.
template <class T>
std::span<T> pair_run(std::span<T> v, int first, int count) {
  return v.subspan(2 * static_cast<std::size_t>(first - 1), 2 * static_cast<std::size_t>(count));
}

// Number of items of a pair vector.
template <class T>
int pair_count(std::span<T> v) {
  return static_cast<int>(v.size() / 2);
}

}  // namespace orm
