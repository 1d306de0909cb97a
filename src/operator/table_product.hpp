#pragma once
// The product of a real coefficient table with four real columns, the
// O(p^2) step that the translations of the scaled expansions share once
// their diagonal scalings (powers of the shift) are taken out: for a table
// of rows j and columns k, row length `width` (a multiple of four, zeros
// where the translation has none),
//   y[c][k] = sum_{j_begin <= j < j_end} table(j, k) x[c][j],   c = 0..3,
// for eight consecutive k at a time, in four accumulators of eight lanes:
// each table row is read once, each column entry broadcast once.
// Every entry is summed over j in increasing order from zero, whatever the
// vector width, so the AVX2 and the baseline builds give the same bits.
//
// Included only by files whose kernels are compiled for several
// instruction sets (ORM_WIDE_VECTOR_CLONES, vector_clones.hpp): the
// function is inlined into each.
#include <cstddef>
#include <cstring>

#include "operator/expansion_tables.hpp"

namespace orm {

// Eight doubles as one value of the compiler's vector extension: one
// register in the AVX-512 build, two in the AVX2 build, four in the
// baseline build; the operations on each lane are the same in all three.
typedef double Lanes __attribute__((vector_size(64)));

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
  const Lanes zero{};
  Lanes a = zero, b = zero, c = zero, d = zero;
  const double* row = table + static_cast<std::size_t>(j_begin) * padded_table_width + k0;
  for (int j = j_begin; j < j_end; ++j, row += padded_table_width) {
    Lanes t;
    std::memcpy(&t, row, sizeof(Lanes));
    a += t * fc.x[0][j];
    b += t * fc.x[1][j];
    c += t * fc.x[2][j];
    d += t * fc.x[3][j];
  }
  std::memcpy(&fc.y[0][k0], &a, sizeof(Lanes));
  std::memcpy(&fc.y[1][k0], &b, sizeof(Lanes));
  std::memcpy(&fc.y[2][k0], &c, sizeof(Lanes));
  std::memcpy(&fc.y[3][k0], &d, sizeof(Lanes));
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

}  // namespace orm
