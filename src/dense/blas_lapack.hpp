#pragma once
// The reference BLAS level-1 and LAPACK routines the solver and the
// preconditioner use, with thin stride-1 wrappers over spans. The Fortran
// symbols take every argument by reference; a character argument carries its
// length as a trailing hidden argument (gfortran passes it as size_t).
#include <cstddef>
#include <span>

extern "C" {
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void dscal_(const int* n, const double* a, double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv, const int* incx);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t side_len,
            std::size_t uplo_len, std::size_t transa_len, std::size_t diag_len);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t transa_len, std::size_t transb_len);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t trans_len);
}

namespace orm::blas {

inline constexpr int unit_stride = 1;

inline int length(std::size_t n) { return static_cast<int>(n); }

// y := x (the length of x).
inline void copy(std::span<const double> x, std::span<double> y) {
  const int n = length(x.size());
  dcopy_(&n, x.data(), &unit_stride, y.data(), &unit_stride);
}

// ||x||_2 by the scaled sum of squares, safe against overflow and underflow.
inline double nrm2(std::span<const double> x) {
  const int n = length(x.size());
  return dnrm2_(&n, x.data(), &unit_stride);
}

// x := a x.
inline void scal(double a, std::span<double> x) {
  const int n = length(x.size());
  dscal_(&n, &a, x.data(), &unit_stride);
}

// y := y + a x (the length of x).
inline void axpy(double a, std::span<const double> x, std::span<double> y) {
  const int n = length(x.size());
  daxpy_(&n, &a, x.data(), &unit_stride, y.data(), &unit_stride);
}

// y := y + a x as above, shared among the threads by ranges when the vector is
// long enough for it to pay (the GMRES vectors of large models). Every entry
// is formed by the same operation, y_i + a x_i, as daxpy forms it, so the
// result does not depend on the number of threads or the path taken.
void axpy_threaded(double a, std::span<const double> x, std::span<double> y);

// x . y (the length of x).
inline double dot(std::span<const double> x, std::span<const double> y) {
  const int n = length(x.size());
  return ddot_(&n, x.data(), &unit_stride, y.data(), &unit_stride);
}

}  // namespace orm::blas

namespace orm::lapack {

// LU factorisation with partial pivoting of the order x order matrix a
// (leading dimension ld) in place; returns info (> 0: U(info, info) is exactly 0).
inline int getrf(std::span<double> a, int ld, int order, std::span<int> pivots) {
  int info = 0;
  dgetrf_(&order, &order, a.data(), &ld, pivots.data(), &info);
  return info;
}

// The same factorisation by panels, the update of the columns right of
// each panel shared among the threads by column ranges. Every column is
// updated by the same operations in the same order whatever the number of
// threads, so the factors do not depend on it.
int getrf_threaded(std::span<double> a, int ld, int order, std::span<int> pivots);

// The solve of getrs below with the rows of every block of the triangles
// shared among the threads; the same bits as getrs with the reference BLAS
// whatever the number of threads.
void getrs_threaded(std::span<const double> a, int ld, int order, std::span<const int> pivots, std::span<double> rhs);

// Solves a y = rhs in place with the factors of getrf, no transpose, one
// right-hand side of leading dimension order; returns info.
inline int getrs(std::span<const double> a, int ld, int order, std::span<const int> pivots, std::span<double> rhs) {
  int info = 0;
  const int nrhs = 1;
  dgetrs_("N", &order, &nrhs, a.data(), &ld, pivots.data(), rhs.data(), &order, &info, 1);
  return info;
}

}  // namespace orm::lapack
