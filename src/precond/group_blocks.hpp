#pragma once
// Block Jacobi over the groups of the finest coarse level: the smoother of
// the multilevel preconditioner on the element pairs.
//
// Each group (a whole body of up to a few dozen elements, or a short piece
// of a longer contour) has its dense self-interaction block, the diagonal
// block of the system operator on its unknowns, LU-factored once. A group
// of more than whole_group_block members (a large body) is cut into runs of
// at most group_block_run consecutive members (tree order keeps them
// together), so that the blocks cost about as much memory as the quadtree
// leaves' would. Aligned
// with the coarse columns (the uniform, rotation and normal densities of the
// same group), the blocks take what those columns leave inside each group;
// the quadtree's leaves cut bodies at random and left the two-level
// correction a mixture (1,000 random cylinders in a box: 48 iterations with
// the leaf blocks, 10 with these). A completion of the system's couplings
// that lies wholly in a group (the normal mode of a body with beta = 0) is
// part of its block, which would be singular without it.
//
// The blocks live outside the work block (4 m^2 reals for a group of m
// elements); the groups are shared among the threads, each writing its own.
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_space.hpp"
#include "operator/couplings.hpp"

namespace orm {

inline constexpr int whole_group_block = 64;
inline constexpr int group_block_run = 16;

struct GroupBlocks {
  // Block b holds the members start[b] .. start[b + 1] - 1 of the coarse
  // space's member arrays (one group or a run of one); its factors sit at
  // lu[lu_offset[b]], order 2 m_b, its pivots at 2 start[b].
  std::vector<int> start;
  std::vector<std::size_t> lu_offset;
  std::vector<double> lu;
  std::vector<int> pivots;
  int count() const { return static_cast<int>(start.size()) - 1; }
  std::size_t bytes() const {
    return sizeof(double) * lu.size() + sizeof(int) * (pivots.size() + start.size()) +
           sizeof(std::size_t) * lu_offset.size();
  }
};

// The factored blocks of the groups of cs under the system's roles (cs.roles),
// with the couplings that lie wholly in a group. A block with an exactly zero
// pivot stops the run naming its elements.
GroupBlocks build_group_blocks(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                               const SystemCouplings& couplings);

// z := M^-1 r over the element pairs in tree order.
void group_blocks_solve(const CoarseSpace& cs, const GroupBlocks& gb, std::span<const double> r, std::span<double> z);

}  // namespace orm
