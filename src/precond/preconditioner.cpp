/*
 * Ties the leaf blocks and the optional coarse correction into one preconditioner, chosen by kind.
 * Building assembles and factors the leaf blocks for every kind; applying then dispatches to the
 * two-level solve, the multilevel solve or the leaf blocks alone.
 */
#include "precond/preconditioner.hpp"

#include <utility>

#include "precond/leaf_blocks.hpp"

namespace orm {

// Counts the coarse data only, hence 0 when the leaf blocks work alone.
std::size_t Preconditioner::bytes() const {
  return kind == PreconditionerKind::two_level    ? two_level.bytes()
         : kind == PreconditionerKind::multilevel ? multilevel.bytes()
                                                  : 0;
}

namespace {

// The leaf-block solve as the multilevel preconditioner's smoother.
struct LeafSolve {
  const LeafBlocks* blocks;
  const TreeView* tree;
};

void leaf_solve_map(std::span<const double> in, std::span<double> out, void* context) {
  const LeafSolve& ls = *static_cast<const LeafSolve*>(context);
  precond_solve(*ls.blocks, *ls.tree, in, out);
}

}  // namespace

// Assembly must come before factoring, which overwrites the coefficients in place. The multilevel
// data arrive already set up and are moved in; for another kind they are ignored.
Preconditioner build_preconditioner(const OperatorPlan& plan, const LeafBlocks& blocks, PreconditionerKind kind,
                                    const TwoLevelOptions& options, Multilevel multilevel) {
  Preconditioner pre;
  pre.kind = kind;
  pre.blocks = blocks;
  assemble_leaf_blocks(plan, blocks);
  factor_leaf_blocks(blocks, plan.v.tree);
  if (kind == PreconditionerKind::two_level) pre.two_level = setup_two_level(plan, options);
  if (kind == PreconditionerKind::multilevel) pre.multilevel = std::move(multilevel);
  return pre;
}

void apply_preconditioner(Preconditioner& pre, const OperatorPlan& plan, std::span<const double> r,
                          std::span<double> z) {
  if (pre.kind == PreconditionerKind::two_level) {
    two_level_solve(pre.two_level, plan, pre.blocks, r, z);
  } else if (pre.kind == PreconditionerKind::multilevel) {
    // Lives on the stack: multilevel_solve uses the context only during the call. That solve also
    // writes scratch vectors inside pre, so one object cannot serve two solves at once.
    LeafSolve leaf{&pre.blocks, &plan.v.tree};
    multilevel_solve(r, z, plan.v.model, plan.v.eq, pre.multilevel, LinearMap{leaf_solve_map, &leaf});
  } else {
    precond_solve(pre.blocks, plan.v.tree, r, z);
  }
}

}  // namespace orm
