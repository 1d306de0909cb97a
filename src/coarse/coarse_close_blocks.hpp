#pragma once
// The close blocks of the coarse operator: for every close pair of groups
// (i, j) the rows A_ij Z_j, per target member, per source column, the pair of
// equation components.
//
// A close pair is split into runs of at most `chunk_members` members
// consecutive along each group's contour. Two runs whose radii sum to less
// than `chunk_separation` times the distance of their centres are coupled
// through their scaled series (the source run's moments translated into a
// local series about the target run's centre, at the order the ratio needs,
// at most `chunk_order`); all other run pairs are integrated element by
// element in closed form, as the operator's near field.
//
// The source group's chunks are also joined pairwise into longer runs, up to
// one over the whole group, with their moments shifted up from the halves.
// A target chunk takes a longer run whole where the series of the largest
// order still reaches `accuracy` at its ratio, so a long group beside it
// costs a few translations rather than one per chunk (100 bodies of 10^4
// elements in groups of 2,000 members: the blocks in half the time).
#include "base/views.hpp"
#include "coarse/coarse_matrix.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

// Fills op.close_offset and op.close_values for the close pairs of
// op.clusters (every target group's blocks on their own thread, laid end to
// end in the order of the pairs), positions taken relative to op.origin.
void build_close_blocks(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                        const CoarseMatrixOptions& options, CoarseOperator& op);

}  // namespace orm
