#pragma once
// Block-Jacobi preconditioner over the quadtree leaves. Each leaf's dense
// self-interaction block (the diagonal block of the system matrix on the
// leaf's unknowns) is assembled from the operator's near field once the
// plan is built, then LU-factored once; every preconditioner solve applies
// the factors.
//
// The blocks live in the work block: prec_blocks holds them one after
// another (leaf k's block of (2 c_k)^2 reals, column-major, from its block
// offset), prec_index the leaf table (cell, block offset, status 1 = filled,
// 2 = factored) and the pivots of every unknown behind the table.
//
// Block Jacobi preconditioning: Y. Saad (2003), "Iterative Methods for
// Sparse Linear Systems", 2nd ed., SIAM, ch. 12.
#include <span>
#include <string>
#include <string_view>

#include "base/views.hpp"
#include "operator/apply_operator.hpp"

namespace orm {

// Writes every leaf's block with its self-interaction coefficients under the
// plan's roles: from the near-field store where the pair has room there,
// else integrated afresh (the same numbers either way). Leaves are shared
// among the threads.
void assemble_leaf_blocks(const OperatorPlan& plan, const LeafBlocks& blocks);

// LU-factors every filled block in place (status 1 -> 2). A block with an
// exactly zero pivot stops the run naming the leaf's elements (coincident or
// overlapping elements); a status that is neither 1 nor 2 stops it with
// " dluax error, icon = 30000".
void factor_leaf_blocks(const LeafBlocks& blocks, const TreeView& tree, const ModelView& model, double beta);

// The message of a block (`what`, e.g. "leaf block of elements", then the
// elements, then `where`) without LU factors: its likely cause, a closed
// contour of prescribed velocity held whole with beta = 0 (its normal
// traction undetermined), or else coincident or overlapping elements.
std::string singular_block_message(const ModelView& model, double beta, std::string_view what,
                                   std::span<const int> elements, std::string_view where);

// z := M^-1 r with the factored blocks; a block that is not factored stops
// the run with " dluax error, icon = 30000".
void precond_solve(const LeafBlocks& blocks, const TreeView& tree, std::span<const double> r, std::span<double> z);

}  // namespace orm
