// The dense kernels shared among threads give the bits of their one-thread
// counterparts: the panel LU of the coarse matrix those of LAPACK's dgetrf,
// its solve those of dgetrs, the long-vector update those of daxpy, on any
// number of threads.
#include <gtest/gtest.h>

#include <omp.h>

#include <vector>

#include "dense/blas_lapack.hpp"
#include "support/random_vector.hpp"

namespace orm {
namespace {

// Runs f with the given number of OpenMP threads, restoring the count after.
template <typename F>
void with_threads(int threads, F&& f) {
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  f();
  omp_set_num_threads(before);
}

TEST(ThreadedDense, PanelLuGivesTheFactorsOfLapack) {
  // Several panels, a last panel cut short, and pivoting from the random
  // entries; update blocks with rows and columns left over at their edges.
  for (const int n : {150, 333}) {
  const std::vector<double> a = orm_test::random_vector(static_cast<std::size_t>(n) * n, 5);
  std::vector<double> reference = a;
  std::vector<int> reference_pivots(n);
  ASSERT_EQ(lapack::getrf(reference, n, n, reference_pivots), 0);
  for (const int threads : {1, 2, 3}) {
    std::vector<double> lu = a;
    std::vector<int> pivots(n);
    with_threads(threads, [&] { EXPECT_EQ(lapack::getrf_threaded(lu, n, n, pivots), 0); });
    EXPECT_EQ(lu, reference) << threads << " threads";
    EXPECT_EQ(pivots, reference_pivots) << threads << " threads";
  }
  }
}

TEST(ThreadedDense, BlockSolveGivesTheBitsOfLapack) {
  // One thread below the shared size; above it, blocks of the triangles with
  // a last block cut short, and a right-hand side with zeros (skipped columns).
  for (const int n : {100, 700}) {
    std::vector<double> lu = orm_test::random_vector(static_cast<std::size_t>(n) * n, 11);
    std::vector<int> pivots(n);
    ASSERT_EQ(lapack::getrf(lu, n, n, pivots), 0);
    std::vector<double> b = orm_test::random_vector(static_cast<std::size_t>(n), 12);
    for (int i = 0; i < n; i += 7) b[i] = 0.0;
    std::vector<double> reference = b;
    ASSERT_EQ(lapack::getrs(lu, n, n, pivots, reference), 0);
    for (const int threads : {1, 2, 3}) {
      std::vector<double> x = b;
      with_threads(threads, [&] { lapack::getrs_threaded(lu, n, n, pivots, x); });
      EXPECT_EQ(x, reference) << "n " << n << ", " << threads << " threads";
    }
  }
}

TEST(ThreadedDense, LongVectorUpdateGivesTheBitsOfDaxpy) {
  for (const std::size_t n : {std::size_t{1000}, std::size_t{200003}}) {   // below and above the threaded length
    const std::vector<double> x = orm_test::random_vector(n, 7), y0 = orm_test::random_vector(n, 8);
    std::vector<double> reference = y0;
    blas::axpy(-0.37, x, reference);
    for (const int threads : {1, 2}) {
      std::vector<double> y = y0;
      with_threads(threads, [&] { blas::axpy_threaded(-0.37, x, y); });
      EXPECT_EQ(y, reference) << "n " << n << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace orm
