/*
 * Routes three operations by the kind stored in the Preconditioner: size, build and application
 * each test that field. The build copies the leaf-block handle in for every kind but fills only
 * the data its own kind uses, so a Preconditioner must come from build_preconditioner before it is
 * applied.
 */
#include "precond/preconditioner.hpp"

#include <utility>

#include "precond/leaf_blocks.hpp"

namespace orm {

std::size_t Preconditioner::bytes() const {
  return kind == PreconditionerKind::two_level    ? two_level.bytes()
         : kind == PreconditionerKind::multilevel ? multilevel.bytes()
                                                  : 0;
}

Preconditioner build_preconditioner(const OperatorPlan& plan, const LeafBlocks& blocks, PreconditionerKind kind,
                                    const TwoLevelOptions& options, Multilevel multilevel) {
  Preconditioner pre;
  pre.kind = kind;
  pre.blocks = blocks;
  // The multilevel kind smooths with the blocks of its finest level's
  // groups instead of the leaves': the leaf blocks stay unassembled.
  if (kind != PreconditionerKind::multilevel) {
    // pre.blocks was copied before this step and still sees the factors, since both handles refer
    // to the same storage in the work block. Factoring needs the assembled entries, hence the
    // order.
    assemble_leaf_blocks(plan, blocks);
    factor_leaf_blocks(blocks, plan.v.tree, plan.v.model, plan.v.eq.beta);
  }
  if (kind == PreconditionerKind::two_level) pre.two_level = setup_two_level(plan, options);
  if (kind == PreconditionerKind::multilevel) pre.multilevel = std::move(multilevel);
  return pre;
}

void apply_preconditioner(Preconditioner& pre, const OperatorPlan& plan, std::span<const double> r,
                          std::span<double> z) {
  if (pre.kind == PreconditionerKind::two_level) {
    two_level_solve(pre.two_level, plan, pre.blocks, r, z);
  } else if (pre.kind == PreconditionerKind::multilevel) {
    multilevel_solve(plan, pre.multilevel, r, z);
  } else {
    precond_solve(pre.blocks, plan.v.tree, r, z);
  }
}

}  // namespace orm
