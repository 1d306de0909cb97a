#pragma once
// The multipole-to-local translations of all the far partners of one target
// cell, arranged for the vector units (the translation of L. Greengard,
// V. Rokhlin (1987), "A fast algorithm for particle simulations",
// J. Comput. Phys. 73, 325-348, in the scaled form of scaled_expansions.hpp).
//
// One translation (moments_to_local, scaled_expansions.hpp) factors as
//   moments  --diag(u^j)-->  real table  --diag((-v)^k)-->  locals,
// u = rs/z, v = rt/z, with the real table T(j, k) = (j+k-1)!/(j! k!) the
// same for every pair of cells of every level. The middle step is what costs
// O(p^2); the outer ones are O(p) per pair.
//
// Three products with real tables become two. The analytic moments enter
// the conjugate local series through C(j+k, k) = (j + k) T(j, k) (for all j,
// k but j = k = 0, where C = 1 and T = 0), so with a_j = u^j M~1_j,
// b_j = conj(u)^j M~2_j and the phase e = z / conj(z):
//   sum_j T(j,k) b_j + e sum_j C(j+k,k) conj(a_j)
//     = sum_j T(j,k) [b_j + e j conj(a_j)]  +  e k conj(sum_j T(j,k) a_j)  +  [k = 0] e conj(a_0).
// So T multiplies the two complex columns a and b' = b + e j conj(a), that
// is four real columns, and the conjugate local series takes the rest from
// the analytic product at O(p) cost.
//
// The product of T with the four columns runs in vector registers
// (table_product.hpp), with the same bits on every instruction set, and the
// pairs of a target are added into its series in list order.
#include <span>

#include "operator/scaled_expansions.hpp"

namespace orm {

// The logarithm of a displacement on the principal branch,
// log z = log|z| + i arg z with arg in (-pi, pi]: the one transcendental
// part of a translation.
cplx displacement_log(cplx z);

// One source cell of a target: z = target centre - source centre, its
// logarithm (displacement_log(z); cells of one level repeat the same few
// displacements, so the caller may form it once for many pairs), the
// source's moment radius and its scaled moments, at the order the
// translation reads.
struct FarSource {
  cplx z;
  cplx log_z;
  double radius = 1.0;
  ConstSeries moments;
};

// Adds to the target's local series (radius rt) the translations of every
// source, in the order given. Agrees with moments_to_local applied pair by
// pair to rounding.
void translate_far_sources(std::span<const FarSource> sources, double rt, Series local);

// Several series of moments, all of one order, translated across one far
// shift: moments[c] is added into local[c] (all of one order too). The
// geometry (1/z, the powers, the logarithm) is formed once; each column's
// result has the bits of translate_far_sources on that column alone.
void translate_far_columns(const FarShift& s, std::span<const ConstSeries> moments, std::span<const Series> local);

}  // namespace orm
