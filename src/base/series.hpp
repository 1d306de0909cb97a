#pragma once
// Series of the fast operator: every cell (or coarse column) carries two
// complex coefficient arrays of one order p, the analytic part (powers of
// z - z_c) and the conjugate part (powers of conj(z - z_c)), p + 1
// coefficients each. Tables of them (the moments and the local series of
// the quadtree's cells in the work block, the coarse columns' series) hold
// entry after entry in one array per part; `SeriesTable` owns that slot
// arithmetic and hands out one entry's `Series`, and `SeriesStore` is such a
// table that owns its arrays. A linear functional on series of order p
// (Re(sum_k a_k L1_k + b_k L2_k)) has the same shape and is held the same way.
#include <algorithm>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace orm {

using cplx = std::complex<double>;

// One series: coefficients 0 .. order() of both parts.
template <class T>
struct SeriesOf {
  std::span<T> z, zbar;
  int order() const { return static_cast<int>(z.size()) - 1; }
  std::size_t terms() const { return z.size(); }
  // The same series truncated to order p <= order(): its coefficients 0 .. p.
  SeriesOf up_to(int p) const {
    const std::size_t n = static_cast<std::size_t>(p) + 1;
    return {z.first(n), zbar.first(n)};
  }
  operator SeriesOf<const T>() const { return {z, zbar}; }
};
using Series = SeriesOf<cplx>;
using ConstSeries = SeriesOf<const cplx>;

// Sets every coefficient of both parts to zero.
inline void set_zero(Series s) {
  std::fill(s.z.begin(), s.z.end(), cplx(0.0, 0.0));
  std::fill(s.zbar.begin(), s.zbar.end(), cplx(0.0, 0.0));
}

// Copies the coefficients of `from` into the first ones of `to` (of at
// least its order), part by part.
inline void copy_series(ConstSeries from, Series to) {
  std::copy(from.z.begin(), from.z.end(), to.z.begin());
  std::copy(from.zbar.begin(), from.zbar.end(), to.zbar.begin());
}

// A table of series of one order, numbered from `first` (1 for the
// quadtree's cells, 0 for the coarse groups, columns and clusters).
template <class T>
struct SeriesTableOf {
  int order = 0;
  std::span<T> z, zbar;
  std::size_t first = 1;

  std::size_t terms() const { return static_cast<std::size_t>(order) + 1; }
  // Number of series the arrays have room for.
  std::size_t capacity() const { return z.size() / terms(); }
  // The series of entry c.
  SeriesOf<T> operator[](std::size_t c) const {
    const std::size_t np = terms();
    return {z.subspan((c - first) * np, np), zbar.subspan((c - first) * np, np)};
  }
  // The coefficients of the first `count` entries, part by part.
  std::span<T> z_of_first(std::size_t count) const { return z.first(count * terms()); }
  std::span<T> zbar_of_first(std::size_t count) const { return zbar.first(count * terms()); }
  operator SeriesTableOf<const T>() const { return {order, z, zbar, first}; }
};
using SeriesTable = SeriesTableOf<cplx>;
using ConstSeriesTable = SeriesTableOf<const cplx>;

// A table of `count` series of one order that owns its coefficients (zero
// at first), numbered from `first` as SeriesTable.
struct SeriesStore {
  int order = 0;
  std::size_t first = 1;
  std::vector<cplx> z, zbar;

  SeriesStore() = default;
  SeriesStore(int order_, std::size_t count, std::size_t first_ = 1)
      : order(order_), first(first_), z(count * (static_cast<std::size_t>(order_) + 1)), zbar(z.size()) {}

  SeriesTable table() { return {order, z, zbar, first}; }
  ConstSeriesTable table() const { return {order, z, zbar, first}; }
  Series operator[](std::size_t c) { return table()[c]; }
  ConstSeries operator[](std::size_t c) const { return table()[c]; }
  std::size_t size() const { return table().capacity(); }
  std::size_t bytes() const { return sizeof(cplx) * (z.size() + zbar.size()); }
  void set_zero() {
    std::fill(z.begin(), z.end(), cplx(0.0, 0.0));
    std::fill(zbar.begin(), zbar.end(), cplx(0.0, 0.0));
  }
};

}  // namespace orm
