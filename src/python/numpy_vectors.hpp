#pragma once
// numpy arrays and the vectors of the program's results: a vector becomes
// the array's storage (no copy; the array owns it from then on), and an
// array is read as C-ordered float64 or integers of the given shape.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

namespace orm {

// The array of `shape` over the vector's values, which it takes over.
template <class T>
pybind11::array_t<T> numpy_of(std::vector<T>&& values, std::vector<pybind11::ssize_t> shape) {
  if (values.empty()) return pybind11::array_t<T>(shape);
  auto* owner = new std::vector<T>(std::move(values));
  const pybind11::capsule release(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return pybind11::array_t<T>(shape, owner->data(), release);
}

// `a` as a C-ordered array of T with `columns` columns (a copy only when
// its type or order differs); ValueError naming `what` for another shape.
template <class T>
pybind11::array_t<T, pybind11::array::c_style | pybind11::array::forcecast> table_of(const pybind11::handle& a,
                                                                                   pybind11::ssize_t columns,
                                                                                   const char* what) {
  auto t = pybind11::array_t<T, pybind11::array::c_style | pybind11::array::forcecast>::ensure(a);
  if (!t || t.ndim() != 2 || t.shape(1) != columns)
    throw pybind11::value_error(std::string(what) + " must be an array of shape (n, " + std::to_string(columns) + ")");
  return t;
}

}  // namespace orm
