// Dense kernels shared among the threads.
//
// Right-looking blocked LU with partial pivoting: factor a panel of nb
// columns (LAPACK), then, for the columns right of it, apply the panel's row
// interchanges, solve with its unit lower triangle and subtract the product
// of the panel's lower part and the solved rows. Those columns are
// independent of each other, so the threads take contiguous ranges of them.
//
// The GMRES update y + a x of long vectors, by ranges of entries.
#include <algorithm>

#include "dense/blas_lapack.hpp"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace orm::lapack {

namespace {

constexpr int panel_width = 64;

// Columns c0 .. c0+nc-1 right of the panel starting at k (width kb).
void update_right_columns(double* a, int ld, int order, int k, int kb, const int* pivots, int c0, int nc) {
  if (nc <= 0) return;
  double* cols = a + static_cast<std::size_t>(c0) * ld;
  const int k1 = k + 1, k2 = k + kb, inc = 1;
  dlaswp_(&nc, cols, &ld, &k1, &k2, pivots, &inc);
  const double one = 1.0, minus_one = -1.0;
  double* top = cols + k;   // rows k .. k+kb-1 of these columns
  dtrsm_("L", "L", "N", "U", &kb, &nc, &one, a + k + static_cast<std::size_t>(k) * ld, &ld, top, &ld, 1, 1, 1, 1);
  const int rows = order - k - kb;
  if (rows > 0)
    dgemm_("N", "N", &rows, &nc, &kb, &minus_one, a + k + kb + static_cast<std::size_t>(k) * ld, &ld, top, &ld, &one,
           top + kb, &ld, 1, 1);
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
      int nthread = 1, me = 0;
#ifdef _OPENMP
      nthread = omp_get_num_threads();
      me = omp_get_thread_num();
#endif
      const int c0 = right0 + static_cast<int>(static_cast<long>(nright) * me / nthread);
      const int c1 = right0 + static_cast<int>(static_cast<long>(nright) * (me + 1) / nthread);
      update_right_columns(a.data(), ld, order, k, kb, pivots.data(), c0, c1 - c0);
    }
  }
  return info;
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
