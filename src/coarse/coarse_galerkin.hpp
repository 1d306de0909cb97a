#pragma once
// The Galerkin matrix of one coarse level, A_l = Z^T A_c Z, applied without
// forming it: the close pairs of groups as small dense blocks (rows of the
// target group's columns, columns of the source group's), the distant pairs
// through the coarse operator's series over the cluster hierarchy, paired
// with every column's target functional at its group. Costs O(ndof) memory
// and a few translations per group per application, whatever the number of
// elements; it equals the dense E of coarse_matrix() to rounding.
//
// U. Trottenberg, C.W. Oosterlee, A. Schueller (2001), "Multigrid",
// Academic Press (the Galerkin coarse operator).
#include <span>
#include <vector>

#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct CoarseGalerkin {
  // Block of the k-th close pair (op.clusters.close) at values[offset[k]],
  // column-major, rows = columns of the target group, cols = those of the
  // source group.
  std::vector<std::size_t> offset;
  std::vector<double> values;
  std::size_t bytes() const { return sizeof(std::size_t) * offset.size() + sizeof(double) * values.size(); }
};

// The close blocks of A_l from the close rows of op (op.close_values).
CoarseGalerkin galerkin_close_blocks(const CoarseSpace& cs, const CoarseOperator& op);

// y := A_l c (ndof values, overwritten).
void apply_galerkin(const CoarseSpace& cs, CoarseOperator& op, const CoarseGalerkin& gk, std::span<const double> c,
                    std::span<double> y);

// The block of target group gi and source group gj (column-major,
// coarse_modes(cs, gi) rows, coarse_modes(cs, gj) columns), or an empty
// span when the two are not close.
std::span<const double> galerkin_pair_block(const CoarseSpace& cs, const CoarseOperator& op, const CoarseGalerkin& gk,
                                            int gi, int gj);

// The self block of group g (its columns against themselves), column-major,
// coarse_modes(cs, g) square.
std::span<const double> galerkin_self_block(const CoarseSpace& cs, const CoarseOperator& op, const CoarseGalerkin& gk,
                                            int g);

}  // namespace orm
