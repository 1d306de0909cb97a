// The small dense steps of a GMRES cycle: orthogonalisation of a new Krylov
// vector, the Givens reduction of the Hessenberg matrix, the least-squares
// solution and the restart residual.
#include <algorithm>
#include <cmath>

#include "dense/blas_lapack.hpp"
#include "krylov/gmres_steps.hpp"

namespace orm {

double orthogonalize_new_vector(const KrylovBasis& basis, int i0, int l, std::span<double> w,
                                std::span<double> hcol) {
  const double vnrm = blas::nrm2(w);

  // Modified Gram-Schmidt: each projection is taken from the already reduced w.
  for (int i = i0; i <= l; ++i) {
    const std::span<const double> vi = basis.vec(i);
    hcol[i - 1] = blas::dot(vi, w);
    blas::axpy_threaded(-hcol[i - 1], vi, w);
  }
  double snormw = blas::nrm2(w);

  // w kept a visible part of its length: the projections are accurate enough.
  if (vnrm + 0.001 * snormw != vnrm) return snormw;

  // w nearly vanished, so rounding in the projections dominates it: one more
  // pass, keeping only the corrections that change H at all.
  double sumdsq = 0.0;
  for (int i = i0; i <= l; ++i) {
    const std::span<const double> vi = basis.vec(i);
    const double t = -blas::dot(vi, w);
    if (hcol[i - 1] + 0.001 * t == hcol[i - 1]) continue;
    hcol[i - 1] = hcol[i - 1] - t;
    blas::axpy_threaded(t, vi, w);
    sumdsq = sumdsq + t * t;
  }
  // The removed components were orthogonal to the rest: subtract their squares.
  if (sumdsq != 0.0) snormw = std::sqrt(std::max(0.0, snormw * snormw - sumdsq));
  return snormw;
}

bool givens_update(const HessenbergFactor& hf, int k) {
  // The rotations of the earlier columns, in order.
  for (int j = 1; j <= k - 1; ++j) {
    const double a = hf.at(j, k);
    const double b = hf.at(j + 1, k);
    const double c = hf.c(j), s = hf.s(j);
    hf.at(j, k) = c * a - s * b;
    hf.at(j + 1, k) = s * a + c * b;
  }

  // The rotation that annihilates H(k+1, k), computed without overflow.
  const double t1 = hf.at(k, k);
  const double t2 = hf.at(k + 1, k);
  double c, s;
  if (t2 == 0.0) {
    c = 1.0;
    s = 0.0;
  } else if (std::fabs(t2) >= std::fabs(t1)) {
    const double t = t1 / t2;
    s = -1.0 / std::sqrt(1.0 + t * t);
    c = -s * t;
  } else {
    const double t = t2 / t1;
    c = 1.0 / std::sqrt(1.0 + t * t);
    s = -c * t;
  }
  hf.c(k) = c;
  hf.s(k) = s;
  hf.at(k, k) = c * t1 - s * t2;
  return hf.at(k, k) != 0.0;
}

void hessenberg_solve(const HessenbergFactor& hf, int L, std::span<double> g) {
  // Q g: the rotations turn beta e_1 into the triangular system's right-hand side.
  for (int k = 1; k <= L; ++k) {
    const double t1 = g[k - 1];
    const double t2 = g[k];
    const double c = hf.c(k), s = hf.s(k);
    g[k - 1] = c * t1 - s * t2;
    g[k] = s * t1 + c * t2;
  }
  // Back substitution with the triangular factor, column by column.
  for (int k = L; k >= 1; --k) {
    g[k - 1] = g[k - 1] / hf.at(k, k);
    const double gk = g[k - 1];
    for (int i = 1; i <= k - 1; ++i) g[i - 1] = g[i - 1] - gk * hf.at(i, k);
  }
}

void cycle_residual(const KrylovBasis& basis, const HessenbergFactor& hf, int m, double snormw, double r0nrm,
                    double prod, std::span<double> d) {
  // r = r0nrm * prod * (s_m(...(s_1 v_1 + c_1 v_2)...) + c_m v_(m+1)/snormw):
  // the last column of Q^T applied to beta e_1, expressed in the basis.
  blas::copy(basis.vec(1), d);
  for (int i = 1; i <= m - 1; ++i) {
    blas::scal(hf.s(i), d);
    blas::axpy(hf.c(i), basis.vec(i + 1), d);
  }
  blas::scal(hf.s(m), d);
  blas::axpy(hf.c(m) / snormw, basis.vec(m + 1), d);
  blas::scal(r0nrm * prod, d);
}

}  // namespace orm
