#include "precond/two_level.hpp"

#include <algorithm>
#include <cmath>

#include "dense/blas_lapack.hpp"
#include "precond/leaf_blocks.hpp"

namespace orm {

int coarse_dimension_cap(int nelem) {
  const double cap = std::cbrt(4e5 * std::max(nelem, 0));
  return std::clamp(static_cast<int>(cap), 400, 2500);
}

TwoLevel setup_two_level(const OperatorPlan& plan, const TwoLevelOptions& options) {
  TwoLevel tl;
  const int nelem = plan.v.model.nelem;
  const int cap = options.max_coarse_dim > 0 ? options.max_coarse_dim : coarse_dimension_cap(nelem);
  tl.space = build_coarse_space(plan.v.model, plan.v.tree, plan.roles, cap);
  const int nc = tl.space.ndof;
  tl.full_operator = options.full_operator;
  if (tl.full_operator) {
    tl.e_lu = coarse_matrix_by_operator(tl.space, plan);
  } else {
    tl.op = build_coarse_operator(tl.space, plan.v.model, plan.v.eq, options.matrix);
    tl.e_lu = coarse_matrix(tl.space, tl.op);
  }
  tl.pivots.assign(static_cast<std::size_t>(nc), 0);
  bool finite = true;
  for (double v : tl.e_lu) finite = finite && std::isfinite(v);
  // A singular or non-finite E (a model whose coarse problem has a null
  // vector) leaves the leaf blocks alone at work rather than failing.
  tl.active = nc > 0 && finite && lapack::getrf_threaded(tl.e_lu, nc, nc, tl.pivots) == 0;
  const std::size_t n = 2 * static_cast<std::size_t>(nelem);
  tl.g.assign(static_cast<std::size_t>(nc), 0.0);
  tl.q.assign(n, 0.0);
  tl.t.assign(n, 0.0);
  return tl;
}

std::size_t TwoLevel::bytes() const {
  return coarse_space_bytes(space) + sizeof(int) * pivots.size() +
         sizeof(double) * (e_lu.size() + g.size() + q.size() + t.size()) + op.bytes();
}

void two_level_solve(TwoLevel& tl, const OperatorPlan& plan, const LeafBlocks& blocks, std::span<const double> r,
                     std::span<double> z) {
  const int n = 2 * plan.v.model.nelem;
  if (!tl.active) {
    precond_solve(blocks, plan.v.tree, r, z);
    return;
  }
  // Coarse solve: c = E^-1 Z^T r, q = Z c.
  coarse_restrict(tl.space, r, tl.g);
  lapack::getrs_threaded(tl.e_lu, tl.space.ndof, tl.space.ndof, tl.pivots, tl.g);
  coarse_prolong(tl.space, tl.g, tl.q);
  // Residual left by the coarse correction, smoothed by the leaf blocks.
  if (tl.full_operator)
    apply_operator(plan, tl.q, tl.t);
  else
    apply_coarse_operator(tl.space, tl.op, plan.v.model, plan.v.eq, tl.g, tl.t);
  for (int i = 0; i < n; ++i) tl.t[i] = r[i] - tl.t[i];
  precond_solve(blocks, plan.v.tree, tl.t, z);
  for (int i = 0; i < n; ++i) z[i] += tl.q[i];
}

}  // namespace orm
