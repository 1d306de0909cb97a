// One cycle of restarted GMRES with right preconditioning: Arnoldi on
// A M^-1 from the cycle's starting residual, the Givens estimate of the
// residual norm after every step, and the correction M^-1 V y.
#include <algorithm>
#include <cmath>

#include "dense/blas_lapack.hpp"
#include "krylov/gmres_steps.hpp"

namespace orm {

namespace {

// Breakdown or no reduction: the cycle's work is thrown away.
CycleOutcome discard_cycle(const GmresWorkspace& ws, int steps) {
  std::fill(ws.z.begin(), ws.z.end(), 0.0);
  return {steps, cycle_stalled};
}

// Z := M^-1 V_L y (flexible: Z_L y with the kept preconditioned vectors),
// with y from the least-squares problem min || r0nrm e_1 - H y ||.
void form_correction(const GmresWorkspace& ws, int steps, double r0nrm, const GmresOperations& ops) {
  const std::span<double> g = ws.r.first(static_cast<std::size_t>(steps) + 1);
  std::fill(g.begin(), g.end(), 0.0);
  g[0] = r0nrm;
  hessenberg_solve(ws.hess, steps, g);

  std::fill(ws.z.begin(), ws.z.end(), 0.0);
  if (ws.flexible()) {
    for (int i = 1; i <= steps; ++i) blas::axpy_threaded(g[i - 1], ws.preconditioned.vec(i), ws.z);
    return;
  }
  for (int i = 1; i <= steps; ++i) blas::axpy_threaded(g[i - 1], ws.basis.vec(i), ws.z);

  blas::copy(ws.z, ws.w);
  ops.precond(ws.n, ws.w, ws.z, ops.context);
}

}  // namespace

CycleOutcome gmres_cycle(const GmresWorkspace& ws, int korth, int nrst, const GmresOperations& ops,
                         GmresMonitor& mon) {
  const int n = ws.n, m = ws.m;
  const KrylovBasis& basis = ws.basis;
  const HessenbergFactor& hf = ws.hess;
  std::fill(ws.z.begin(), ws.z.end(), 0.0);

  const std::span<double> v1 = basis.vec(1);
  blas::copy(ws.r.first(static_cast<std::size_t>(n)), v1);
  const double r0nrm = blas::nrm2(v1);
  if (gmres_stop_test(mon, nrst * m, r0nrm)) return {0, cycle_converged};
  blas::scal(1.0 / r0nrm, v1);

  std::fill(hf.h.begin(), hf.h.end(), 0.0);
  double prod = 1.0;      // s_1 ... s_l
  double rho = r0nrm;     // current residual-norm estimate
  double snormw = 0.0;
  int steps = 0;
  bool passed = false;

  for (int l = 1; l <= m; ++l) {
    steps = l;
    // Arnoldi step on A M^-1: v_(l+1) := A M^-1 v_l.
    blas::copy(basis.vec(l), ws.w);
    const std::span<double> zl = ws.flexible() ? ws.preconditioned.vec(l) : ws.z;
    ops.precond(n, ws.w, zl, ops.context);
    const std::span<double> vnew = basis.vec(l + 1);
    ops.apply(n, zl, vnew, ops.context);

    const int i0 = std::max(1, l - korth + 1);
    snormw = orthogonalize_new_vector(basis, i0, l, vnew, hf.column(l));
    hf.at(l + 1, l) = snormw;

    if (!givens_update(hf, l)) return discard_cycle(ws, steps);

    // The least-squares residual norm is r0nrm times the product of the sines.
    prod = prod * hf.s(l);
    rho = std::fabs(prod * r0nrm);
    if (gmres_stop_test(mon, nrst * m + l, rho)) {
      passed = true;
      break;
    }
    if (l == m) break;
    blas::scal(1.0 / snormw, vnew);
  }

  int flag = cycle_converged;
  if (!passed) {
    // No reduction below the starting norm (a NaN estimate included) stalls the cycle.
    if (!(rho < r0nrm)) return discard_cycle(ws, steps);
    flag = cycle_restart;
    cycle_residual(basis, hf, m, snormw, r0nrm, prod, ws.d);
  }
  form_correction(ws, steps, r0nrm, ops);
  return {steps, flag};
}

}  // namespace orm
