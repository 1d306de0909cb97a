#pragma once
// The smoother of one coarse level of the multilevel preconditioner: block
// Jacobi over the groups of the next coarser level, inside the level's inner
// Krylov solve. Each block is the level's
// Galerkin matrix A_l restricted to the columns of the groups that one
// coarser group gathers (their mutual interactions in full: the close pairs
// from the stored blocks, the distant ones through one translation of the
// source group's moments to the target group), LU-factored once. Rough
// error inside a coarser group (forces alternating from body to body, which
// cancel at a distance) is local and is removed here; the smooth error goes
// to the coarser level.
//
// Block Jacobi smoothing of a coarse level: U. Trottenberg, C.W. Oosterlee,
// A. Schueller (2001), "Multigrid", Academic Press.
#include <span>
#include <vector>

#include "coarse/coarse_couplings.hpp"
#include "coarse/coarse_galerkin.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"
#include "coarse/coarse_transfer.hpp"

namespace orm {

struct LevelSmoother {
  // Block b holds the groups group[start[b] .. start[b+1]-1] and the extra
  // unknowns extras_of(b) (a mover's three rigid motions join the block of
  // its first group; without movers extra_start stays empty); its factors sit at
  // lu[lu_offset[b]], its pivots at pivots[piv_offset[b]]. A block whose
  // factorisation failed has order 0 (left alone).
  std::vector<int> start, group, order;
  std::vector<int> extra_start, extra;
  std::vector<std::size_t> lu_offset, piv_offset;
  std::vector<double> lu;
  std::vector<int> pivots;
  std::size_t bytes() const;
  std::span<const int> extras_of(int b) const {
    if (extra_start.empty()) return {};
    return std::span<const int>(extra).subspan(static_cast<std::size_t>(extra_start[b]),
                                               static_cast<std::size_t>(extra_start[b + 1] - extra_start[b]));
  }
};

inline int max_smoother_block = 96;   // columns; larger gatherings are cut into pieces

// Blocks over `fine`'s groups gathered by the groups of the coarser level
// (every fine group inside one coarse group: the transfer's children), with
// the couplings and the border of the level's movers.
LevelSmoother build_level_smoother(const CoarseSpace& fine, const CoarseOperator& op, const CoarseGalerkin& gk,
                                   const CoarseTransfer& to_coarser, const CoarseCouplings& couplings);

// x += B^-1 h over the level's unknowns (columns, then extras).
void apply_level_smoother(const CoarseSpace& cs, const LevelSmoother& sm, std::span<const double> h,
                          std::span<double> x);

}  // namespace orm
