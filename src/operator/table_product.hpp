#pragma once
// The product of a real coefficient table with four real columns, the
// O(p^2) step that the translations of the scaled expansions share once
// their diagonal scalings (powers of the shift) are taken out: for a table
// of rows j and columns k, row length `width` (a multiple of four, zeros
// where the translation has none),
//   y[c][k] = sum_{j_begin <= j < j_end} table(j, k) x[c][j],   c = 0..3,
// for eight consecutive k at a time, in eight vector accumulators: each
// table row is read once as two vectors, each column entry broadcast once.
// Every entry is summed over j in increasing order from zero, whatever the
// vector width, so the AVX2 and the baseline builds give the same bits.
//
// Included only by files whose kernels are compiled for several
// instruction sets (vector_clones.hpp): the function is inlined into each.
#include <cstddef>
#include <cstring>

#include "operator/expansion_tables.hpp"

namespace orm {

// Four doubles as one value of the compiler's vector extension: the AVX2
// build keeps it in one register, the baseline build in two.
typedef double Lanes __attribute__((vector_size(32)));

inline constexpr int series_capacity = max_expansion_terms + 1;

// The four real columns of one translation, their products with a table
// (rows padded to whole blocks of eight), and scratch for the powers of a
// complex number as real and imaginary parts.
struct FourColumns {
  alignas(32) double x[4][series_capacity];
  alignas(32) double y[4][padded_table_width];
  alignas(32) double pr[series_capacity], pi[series_capacity];
};

__attribute__((always_inline)) inline void table_product_block(const double* table, int j_begin, int j_end,
                                                              FourColumns& fc, int k0) {
  const Lanes zero{0.0, 0.0, 0.0, 0.0};
  Lanes a0 = zero, a1 = zero, b0 = zero, b1 = zero, c0 = zero, c1 = zero, d0 = zero, d1 = zero;
  const double* row = table + static_cast<std::size_t>(j_begin) * padded_table_width + k0;
  for (int j = j_begin; j < j_end; ++j, row += padded_table_width) {
    Lanes t0, t1;
    std::memcpy(&t0, row, sizeof(Lanes));
    std::memcpy(&t1, row + 4, sizeof(Lanes));
    const double xa = fc.x[0][j], xb = fc.x[1][j], xc = fc.x[2][j], xd = fc.x[3][j];
    const Lanes va{xa, xa, xa, xa}, vb{xb, xb, xb, xb}, vc{xc, xc, xc, xc}, vd{xd, xd, xd, xd};
    a0 += t0 * va;
    a1 += t1 * va;
    b0 += t0 * vb;
    b1 += t1 * vb;
    c0 += t0 * vc;
    c1 += t1 * vc;
    d0 += t0 * vd;
    d1 += t1 * vd;
  }
  std::memcpy(&fc.y[0][k0], &a0, sizeof(Lanes));
  std::memcpy(&fc.y[0][k0 + 4], &a1, sizeof(Lanes));
  std::memcpy(&fc.y[1][k0], &b0, sizeof(Lanes));
  std::memcpy(&fc.y[1][k0 + 4], &b1, sizeof(Lanes));
  std::memcpy(&fc.y[2][k0], &c0, sizeof(Lanes));
  std::memcpy(&fc.y[2][k0 + 4], &c1, sizeof(Lanes));
  std::memcpy(&fc.y[3][k0], &d0, sizeof(Lanes));
  std::memcpy(&fc.y[3][k0 + 4], &d1, sizeof(Lanes));
}

// fc.pr + i fc.pi := w^0 .. w^n by repeated multiplication.
__attribute__((always_inline)) inline void powers_of(double wr, double wi, int n, FourColumns& fc) {
  double re = 1.0, im = 0.0;
  for (int k = 0; k <= n; ++k) {
    fc.pr[k] = re;
    fc.pi[k] = im;
    const double r = re * wr - im * wi;
    im = re * wi + im * wr;
    re = r;
  }
}

// The powers of two complex numbers, w^0 .. w^n and q^0 .. q^m, each by
// repeated multiplication exactly as powers_of, the two chains in one loop
// so that each one's multiplications fill the other's latency.
__attribute__((always_inline)) inline void powers_of_two(double wr, double wi, int n, double* wpr, double* wpi,
                                                        double qr, double qi, int m, double* qpr, double* qpi) {
  double a = 1.0, b = 0.0, c = 1.0, d = 0.0;
  const int top = n > m ? n : m;
  for (int k = 0; k <= top; ++k) {
    if (k <= n) {
      wpr[k] = a;
      wpi[k] = b;
    }
    if (k <= m) {
      qpr[k] = c;
      qpi[k] = d;
    }
    const double ra = a * wr - b * wi, rc = c * qr - d * qi;
    b = a * wi + b * wr;
    d = c * qi + d * qr;
    a = ra;
    c = rc;
  }
}

}  // namespace orm
