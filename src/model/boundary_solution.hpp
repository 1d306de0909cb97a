#pragma once
// The solution on the boundary: the velocity u and the traction t = sigma.n
// of every element (constant over it), in element order, both complete
// (solved where the model left them free, prescribed elsewhere; see
// recovery.hpp). Everything after the solve reads it: the forces on the
// contours, the field points, the writers.
#include <span>

#include "base/pairs.hpp"

namespace orm {

struct BoundarySolution {
  std::span<const double> u;   // velocity pairs: element e at entries 2e - 2, 2e - 1
  std::span<const double> t;   // traction pairs, likewise

  int nelem() const { return pair_count(u); }
  // Element e's velocity and traction (e from 1) as x + i y.
  cplx velocity(int e) const { return pair_at(u, e); }
  cplx traction(int e) const { return pair_at(t, e); }
};

}  // namespace orm
