#pragma once
// The dense matrix of the top of a hierarchy of coarse levels, taken from
// the level below it instead of from integrals of its own.
//
// The top's columns lie in the span of the level below (Z_T = Z_f P with
// P = Z_f^T Z_T, coarse_transfer.hpp), so E_T = Z_T^T A Z_T = P^T A_f P,
// A_f = Z_f^T A Z_f the level below's Galerkin matrix. For a pair of top
// groups that are close, the blocks of A_f between their member groups
// come from the level below: its stored Galerkin block where the two groups
// are close there, otherwise the translation of the source group's column
// moments to the target group, paired with the target's functionals (the
// pair's order from its ratio, as for the clusters; a pair whose groups are
// not apart on their own goes through the clusters where the hierarchy
// below meets it, as A_f does). The far pairs of top groups go through the
// top's own cluster series, as in coarse_matrix. Forming the top's close
// blocks from the elements instead cost most of the set-up of many bodies
// (10^4 cylinders of 100 elements: 11.6 s of 17.9), for the same quality of
// the inner solves' coarse correction.
#include <vector>

#include "coarse/coarse_galerkin.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"
#include "coarse/coarse_transfer.hpp"

namespace orm {

// E_T (dense, column-major, top.ndof square). fine_op needs its clusters,
// moments and functionals; top_op its clusters, moments and functionals
// (its close blocks are not used and need not be built); `rule` is the
// level below's separation and accuracy.
std::vector<double> top_matrix_from_level_below(const CoarseSpace& fine, const CoarseOperator& fine_op,
                                                const CoarseGalerkin& fine_gk, const CoarseSpace& top,
                                                const CoarseOperator& top_op, const CoarseTransfer& transfer,
                                                const CoarseMatrixOptions& rule);

}  // namespace orm
