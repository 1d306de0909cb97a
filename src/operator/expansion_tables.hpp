#pragma once
// Real coefficient tables of the scaled expansions, built once for the
// largest accepted order and shared by every translation.
//
// Moments and locals are stored normalised by a cell radius R (see
// scaled_expansions.hpp), so every translation coefficient is a binomial
// coefficient times powers of ratios below one: nothing depends on the
// length unit, and nothing overflows or underflows up to the largest order.
#include <cstddef>
#include <span>

namespace orm {

// Largest accepted number of expansion terms (nexp and nexpl). The scaled
// series stay finite and keep falling geometrically up to this order; the
// error reaches rounding level near 40 on ordinary models already.
inline constexpr int max_expansion_terms = 100;

// Row n of Pascal's triangle, C(n, 0) .. C(n, n), for 0 <= n <= max_expansion_terms.
std::span<const double> binomial_row(int n);

// Whole tables, row after row, each row expansion_table_width entries long:
// entry (row r, column c) is table[r * expansion_table_width + c].
inline constexpr std::size_t expansion_table_width = max_expansion_terms + 1;

// Pascal's triangle, C(n, k), padded with zeros beyond k = n.
std::span<const double> binomial_table();

// The multipole-to-local table, rows j and columns k from 0 to
// max_expansion_terms:
//   T(j, k) = (j + k - 1)! / (j! k!)   for j >= 1,
//   T(0, k) = 1 / k                    for k >= 1,   T(0, 0) = 0
// (the logarithmic term is applied apart).
std::span<const double> multipole_to_local_table();

// Tables for the vector kernels (table_product.hpp), rows padded to
// padded_table_width entries with zeros, so that any eight columns from a
// multiple of eight can be read as two vectors:
//   the multipole-to-local table T(j, k) above, row j;
//   Pascal's triangle C(m, j), row m (zeros for j > m);
//   its transpose C(k, i), row i (zeros for k < i).
inline constexpr std::size_t padded_table_width = 104;
std::span<const double> multipole_to_local_padded_table();
std::span<const double> binomial_padded_table();
std::span<const double> binomial_transposed_padded_table();

// The binomial table C(j + k, k), rows j and columns k from 0 to
// max_expansion_terms: the coefficients with which the analytic moments
// enter the conjugate local series when the two series are centred on
// different cells.
std::span<const double> moments_to_conjugate_local_table();

// 1 / n for 1 <= n <= max_expansion_terms + 1 (entry 0 is 0).
std::span<const double> reciprocals();

// Builds the tables now (they are otherwise built on first use): a run calls
// it before any parallel region reads them, so that the allocation cannot
// fail inside a region.
void prepare_expansion_tables();

}  // namespace orm
