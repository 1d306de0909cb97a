#include "precond/preconditioner.hpp"

#include "precond/leaf_blocks.hpp"

namespace orm {

std::size_t Preconditioner::bytes() const { return kind == PreconditionerKind::two_level ? two_level.bytes() : 0; }

Preconditioner build_preconditioner(const OperatorPlan& plan, const LeafBlocks& blocks, PreconditionerKind kind,
                                    const TwoLevelOptions& options) {
  Preconditioner pre;
  pre.kind = kind;
  pre.blocks = blocks;
  assemble_leaf_blocks(plan, blocks);
  factor_leaf_blocks(blocks, plan.v.tree);
  if (kind == PreconditionerKind::two_level) pre.two_level = setup_two_level(plan, options);
  return pre;
}

void apply_preconditioner(Preconditioner& pre, const OperatorPlan& plan, std::span<const double> r,
                          std::span<double> z) {
  if (pre.kind == PreconditionerKind::two_level)
    two_level_solve(pre.two_level, plan, pre.blocks, r, z);
  else
    precond_solve(pre.blocks, plan.v.tree, r, z);
}

}  // namespace orm
