#pragma once
// The transfer between two nested coarse spaces: P = Z_f^T Z_c, where every
// group of the coarser space c is a union of groups of the finer space f.
// P is block sparse: the block of fine group g and its coarse group G is
// the members of g summed, each with its densities under g's columns and
// G's columns. Applying it costs a few operations per fine column, where
// the same products taken through the element densities (Z_f^T (Z_c c))
// cost a pass over every element.
//
// U. Trottenberg, C.W. Oosterlee, A. Schueller (2001), "Multigrid",
// Academic Press (prolongation between nested spaces).
#include <span>
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct CoarseTransfer {
  std::vector<int> parent;                    // coarse group of every fine group
  std::vector<int> child_start, child;        // fine groups of coarse group G: child[child_start[G] .. child_start[G+1]-1], ascending
  // Block of fine group g: coarse_max_modes^2 reals, entry (a, b) at
  // g * coarse_max_modes^2 + a + b * coarse_max_modes (a a fine mode, b a coarse one).
  std::vector<double> block;
  std::size_t bytes() const;
};

// Entry (a, b) of fine group g's block: fine mode a against coarse mode b.
inline double transfer_entry(const CoarseTransfer& t, int g, int a, int b) {
  return t.block[static_cast<std::size_t>(g) * coarse_max_modes * coarse_max_modes + a + b * coarse_max_modes];
}

// The transfer from `fine` to `coarse` (coarse nested in fine, both over the
// same elements).
CoarseTransfer build_coarse_transfer(const CoarseSpace& fine, const CoarseSpace& coarse);

// g_c := P^T h (coarse.ndof values) and x := P c (fine.ndof values).
void transfer_restrict(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                       std::span<const double> h, std::span<double> g_c);
void transfer_prolong(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                      std::span<const double> c, std::span<double> x);

}  // namespace orm
