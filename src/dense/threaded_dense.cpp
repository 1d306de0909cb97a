// Dense kernels shared among the threads.
//
// Right-looking blocked LU with partial pivoting: factor a panel of nb
// columns (LAPACK), then, for the columns right of it, apply the panel's row
// interchanges, solve with its unit lower triangle and subtract the product
// of the panel's lower part and the solved rows. Those columns are
// independent of each other, so the threads take contiguous ranges of them.
//
// The solve with those factors and one right-hand side, by blocks of the
// triangles: a block's own triangle on one thread, then the rows beyond it
// shared among the threads by ranges. Every entry takes the same updates in
// the same order as in the reference triangular solve (column by column,
// x_i -= x_k a_ik for k ascending below the diagonal and descending above
// it, columns with x_k = 0 skipped), so the result has its bits whatever the
// number of threads.
//
// The GMRES update y + a x of long vectors, by ranges of entries.
#include <algorithm>
#include <cstddef>

#include "base/vector_clones.hpp"
#include "dense/blas_lapack.hpp"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace orm::lapack {

namespace {

constexpr int panel_width = 64;

// C (rows x nc) less A (rows x kb) times B (kb x nc), all column-major: for
// every entry, c = c + (-b_lj) a_il for l ascending, the operations of the
// reference dgemm with alpha = -1 and beta = 1 in its order, so the same
// bits. Blocks of 8 rows by 4 columns stay in registers across the l loop
// (about four times the reference's speed, which reloads C for every l).
ORM_VECTOR_CLONES
void subtract_product(int rows, int nc, int kb, const double* a, int lda, const double* b, int ldb, double* c,
                      int ldc) {
  constexpr int R = 8, J = 4;
  const int rows_main = rows / R * R, nc_main = nc / J * J;
  const auto column = [](auto* m, int ld, int j) { return m + static_cast<std::size_t>(j) * ld; };
  // The columns j of C from row i0 on, the plain way (the edges).
  const auto plain = [&](int j, int i0) {
    double* cj = column(c, ldc, j);
    for (int l = 0; l < kb; ++l) {
      const double t = -column(b, ldb, j)[l];
      const double* al = column(a, lda, l);
      for (int i = i0; i < rows; ++i) cj[i] = cj[i] + t * al[i];
    }
  };
  for (int j0 = 0; j0 < nc_main; j0 += J) {
    for (int i0 = 0; i0 < rows_main; i0 += R) {
      double acc[J][R];
      for (int jj = 0; jj < J; ++jj)
        for (int ii = 0; ii < R; ++ii) acc[jj][ii] = column(c, ldc, j0 + jj)[i0 + ii];
      for (int l = 0; l < kb; ++l) {
        const double* al = column(a, lda, l) + i0;
        double t[J];
        for (int jj = 0; jj < J; ++jj) t[jj] = -column(b, ldb, j0 + jj)[l];
#pragma GCC unroll 4
        for (int jj = 0; jj < J; ++jj)
#pragma GCC unroll 8
          for (int ii = 0; ii < R; ++ii) acc[jj][ii] = acc[jj][ii] + t[jj] * al[ii];
      }
      for (int jj = 0; jj < J; ++jj)
        for (int ii = 0; ii < R; ++ii) column(c, ldc, j0 + jj)[i0 + ii] = acc[jj][ii];
    }
    for (int jj = 0; jj < J; ++jj) plain(j0 + jj, rows_main);
  }
  for (int j = nc_main; j < nc; ++j) plain(j, 0);
}

// This thread's share of the range r0 .. r1-1 (rows or columns), in equal parts.
void my_share(int r0, int r1, int& m0, int& m1) {
  int nthread = 1, me = 0;
#ifdef _OPENMP
  nthread = omp_get_num_threads();
  me = omp_get_thread_num();
#endif
  const long n = r1 - r0;
  m0 = r0 + static_cast<int>(n * me / nthread);
  m1 = r0 + static_cast<int>(n * (me + 1) / nthread);
}

// Columns c0 .. c0+nc-1 right of the panel starting at k (width kb).
void update_right_columns(double* a, int ld, int order, int k, int kb, const int* pivots, int c0, int nc) {
  if (nc <= 0) return;
  double* cols = a + static_cast<std::size_t>(c0) * ld;
  const int k1 = k + 1, k2 = k + kb, inc = 1;
  dlaswp_(&nc, cols, &ld, &k1, &k2, pivots, &inc);
  const double one = 1.0;
  double* top = cols + k;   // rows k .. k+kb-1 of these columns
  dtrsm_("L", "L", "N", "U", &kb, &nc, &one, a + k + static_cast<std::size_t>(k) * ld, &ld, top, &ld, 1, 1, 1, 1);
  const int rows = order - k - kb;
  if (rows > 0) subtract_product(rows, nc, kb, a + k + kb + static_cast<std::size_t>(k) * ld, ld, top, ld, top + kb, ld);
}

}  // namespace

int getrf_threaded(std::span<double> a, int ld, int order, std::span<int> pivots) {
  int info = 0;
  for (int k = 0; k < order; k += panel_width) {
    const int kb = std::min(panel_width, order - k), rows = order - k;
    int panel_info = 0;
    double* panel = a.data() + k + static_cast<std::size_t>(k) * ld;
    dgetrf_(&rows, &kb, panel, &ld, pivots.data() + k, &panel_info);
    if (panel_info > 0 && info == 0) info = panel_info + k;
    for (int i = k; i < k + kb; ++i) pivots[i] += k;
    // The interchanges on the columns left of the panel.
    if (k > 0) {
      const int k1 = k + 1, k2 = k + kb, inc = 1;
      dlaswp_(&k, a.data(), &ld, &k1, &k2, pivots.data(), &inc);
    }
    const int right0 = k + kb, nright = order - right0;
#pragma omp parallel
    {
      int c0 = 0, c1 = 0;
      my_share(right0, right0 + nright, c0, c1);
      update_right_columns(a.data(), ld, order, k, kb, pivots.data(), c0, c1 - c0);
    }
  }
  return info;
}

namespace {

constexpr int solve_block = 128;

// Rows r0 .. r1-1 of x less the columns k in [k0, k1) of a times x_k, in the
// given direction of k.
void subtract_block_columns(const double* a, int ld, double* x, int k0, int k1, bool ascending, int r0, int r1) {
  for (int step = 0; step < k1 - k0; ++step) {
    const int k = ascending ? k0 + step : k1 - 1 - step;
    const double xk = x[k];
    if (xk == 0.0) continue;
    const double* col = a + static_cast<std::size_t>(k) * ld;
    for (int i = r0; i < r1; ++i) x[i] -= xk * col[i];
  }
}


}  // namespace

void getrs_threaded(std::span<const double> a, int ld, int order, std::span<const int> pivots, std::span<double> rhs) {
  double* x = rhs.data();
  const double* f = a.data();
  for (int i = 0; i < order; ++i) std::swap(x[i], x[pivots[i] - 1]);
  const bool shared = order >= 4 * solve_block;
#pragma omp parallel if (shared)
  {
    int m0 = 0, m1 = 0;
    // L y = P b, L unit lower triangular.
    for (int k0 = 0; k0 < order; k0 += solve_block) {
      const int k1 = std::min(order, k0 + solve_block);
#pragma omp single
      for (int k = k0; k < k1; ++k) subtract_block_columns(f, ld, x, k, k + 1, true, k + 1, k1);
      my_share(k1, order, m0, m1);
      subtract_block_columns(f, ld, x, k0, k1, true, m0, m1);
#pragma omp barrier
    }
    // U x = y, from the last block up.
    for (int k1 = order; k1 > 0; k1 -= solve_block) {
      const int k0 = std::max(0, k1 - solve_block);
#pragma omp single
      for (int k = k1 - 1; k >= k0; --k) {
        if (x[k] == 0.0) continue;
        x[k] /= f[k + static_cast<std::size_t>(k) * ld];
        subtract_block_columns(f, ld, x, k, k + 1, false, k0, k);
      }
      my_share(0, k0, m0, m1);
      subtract_block_columns(f, ld, x, k0, k1, false, m0, m1);
#pragma omp barrier
    }
  }
}

}  // namespace orm::lapack

namespace orm::blas {

void axpy_threaded(double a, std::span<const double> x, std::span<double> y) {
  constexpr std::size_t threaded_from = std::size_t{1} << 16;
  const std::size_t n = x.size();
  if (n < threaded_from) {
    axpy(a, x, y);
    return;
  }
  const double* xp = x.data();
  double* yp = y.data();
#pragma omp parallel for schedule(static)
  for (std::size_t i = 0; i < n; ++i) yp[i] = yp[i] + a * xp[i];
}

}  // namespace orm::blas
