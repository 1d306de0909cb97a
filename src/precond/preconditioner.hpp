#pragma once
// The preconditioner of the boundary solve, chosen by the optional third
// group of input.cnd: the leaf blocks alone (block-Jacobi over the quadtree
// leaves), the leaf blocks with the two-level coarse correction, or with the
// multilevel one (the program's default).
#include <cstddef>
#include <span>

#include "base/views.hpp"
#include "operator/apply_operator.hpp"
#include "precond/multilevel.hpp"
#include "precond/preconditioner_kinds.hpp"
#include "precond/two_level.hpp"

namespace orm {

struct Preconditioner {
  PreconditionerKind kind = PreconditionerKind::two_level;
  LeafBlocks blocks;    // the leaf blocks in the work block, assembled and factored
  TwoLevel two_level;   // the coarse data (two-level kind only)
  Multilevel multilevel;   // the levels' data (multilevel kind only)

  // Bytes held outside the work block.
  std::size_t bytes() const;
};

// For the leaf-block and two-level kinds assembles and factors the leaf
// blocks of the plan's tree and, for the two-level kind, builds its coarse
// space, coarse operator and coarse matrix. The multilevel kind takes its
// levels and its group blocks as set up beforehand (setup_multilevel needs
// no operator plan, so the near-field store can be sized knowing their
// memory) and leaves the leaf blocks alone.
Preconditioner build_preconditioner(const OperatorPlan& plan, const LeafBlocks& blocks, PreconditionerKind kind,
                                    const TwoLevelOptions& options = {}, Multilevel multilevel = {});

// z := P^-1 r.
void apply_preconditioner(Preconditioner& pre, const OperatorPlan& plan, std::span<const double> r,
                          std::span<double> z);

}  // namespace orm
