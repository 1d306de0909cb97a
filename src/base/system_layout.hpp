#pragma once
// The layout of a vector of the boundary system: one pair per element
// indexed by tree position (entries 2p - 2 and 2p - 1 belong to the element
// at tree position p), followed by a block of unknowns that are not element
// pairs (none yet: the rigid motions of free bodies, the mean flow of a
// periodic cell). The solver, the preconditioners, the operator and the
// recovery reach the two parts through this owner of the layout, so that
// adding unknowns of another kind changes none of them.
#include <cstddef>
#include <span>

#include "base/pairs.hpp"

namespace orm {

struct SystemLayout {
  int nelem = 0;    // element pairs, in tree order
  int nextra = 0;   // unknowns after them

  std::size_t npairs() const { return 2 * static_cast<std::size_t>(nelem); }
  std::size_t size() const { return npairs() + static_cast<std::size_t>(nextra); }
  int n() const { return static_cast<int>(size()); }

  // The element pairs of a system vector (2 nelem entries).
  template <class T>
  std::span<T> pairs(std::span<T> v) const { return v.first(npairs()); }
  // The block of extra unknowns (nextra entries).
  template <class T>
  std::span<T> extra(std::span<T> v) const { return v.subspan(npairs(), static_cast<std::size_t>(nextra)); }
  // The pairs of the tree positions first .. first + count - 1 (a cell's run).
  template <class T>
  std::span<T> run(std::span<T> v, int first, int count) const { return pair_run(v, first, count); }
};

}  // namespace orm
