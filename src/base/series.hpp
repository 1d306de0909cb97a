#pragma once
// Series of the fast operator: every cell (or coarse column) carries two
// complex coefficient arrays of one order p, the analytic part (powers of
// z - z_c) and the conjugate part (powers of conj(z - z_c)), p + 1
// coefficients each. Tables of them (the moments and the local series of
// the quadtree's cells in the work block, the coarse columns' series) hold
// cell after cell in one array per part; `SeriesTable` owns that slot
// arithmetic and hands out one cell's `Series`.
#include <complex>
#include <cstddef>
#include <span>

namespace orm {

using cplx = std::complex<double>;

// One series: coefficients 0 .. order() of both parts.
template <class T>
struct SeriesOf {
  std::span<T> z, zbar;
  int order() const { return static_cast<int>(z.size()) - 1; }
  std::size_t terms() const { return z.size(); }
  operator SeriesOf<const T>() const { return {z, zbar}; }
};
using Series = SeriesOf<cplx>;
using ConstSeries = SeriesOf<const cplx>;

// A table of series of one order, numbered from 1 (cells, columns).
template <class T>
struct SeriesTableOf {
  int order = 0;
  std::span<T> z, zbar;

  std::size_t terms() const { return static_cast<std::size_t>(order) + 1; }
  // Number of series the arrays have room for.
  std::size_t capacity() const { return terms() == 0 ? 0 : z.size() / terms(); }
  // The series of entry c (1-based).
  SeriesOf<T> operator[](std::size_t c) const {
    const std::size_t np = terms();
    return {z.subspan((c - 1) * np, np), zbar.subspan((c - 1) * np, np)};
  }
  // The coefficients of the entries 1 .. count, part by part.
  std::span<T> z_of_first(std::size_t count) const { return z.first(count * terms()); }
  std::span<T> zbar_of_first(std::size_t count) const { return zbar.first(count * terms()); }
  operator SeriesTableOf<const T>() const { return {order, z, zbar}; }
};
using SeriesTable = SeriesTableOf<cplx>;
using ConstSeriesTable = SeriesTableOf<const cplx>;

}  // namespace orm
