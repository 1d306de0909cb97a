#include "precond/leaf_blocks.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/region_failure.hpp"
#include "base/number_format.hpp"
#include "dense/blas_lapack.hpp"
#include "model/contours.hpp"
#include "model/roles.hpp"
#include "operator/near_field.hpp"

namespace orm {

namespace {

constexpr int status_filled = 1;    // the block holds the leaf's coefficients
constexpr int status_factored = 2;  // the block holds its LU factors
constexpr int info_bad_status = 30000;

// Leaf k of the table (1-based): its cell, and where its block and its
// unknowns' pivots lie.
struct Leaf {
  int cell = 0;
  std::size_t order = 0;   // 2 x the leaf's elements
  std::size_t seg = 0;     // first unknown (0-based) of the leaf's segment
  std::span<double> block;
  std::span<int> pivots;
  int& status;
};

Leaf leaf_of(const LeafBlocks& blocks, const TreeView& tree, int k) {
  const int nleaf = blocks.prec_index[0];
  const int c = blocks.prec_index[3 * k - 2];
  const int f = tree.cell_first[c - 1];
  const std::size_t m = 2 * static_cast<std::size_t>(tree.cell_count[c - 1]);
  const std::size_t offset = static_cast<std::size_t>(blocks.prec_index[3 * k - 1]);
  // The pivots of unknown j sit at position 3*nleaf + 1 + j, behind the leaf triples.
  const std::size_t pivot_pos = 3 * static_cast<std::size_t>(nleaf) + 2 * static_cast<std::size_t>(f);
  return Leaf{c,
              m,
              2 * static_cast<std::size_t>(f) - 2,
              blocks.prec_blocks.subspan(offset - 1, m * m),
              blocks.prec_index.subspan(pivot_pos - 1, m),
              blocks.prec_index[3 * k]};
}

void stop_for_bad_status() { fatal_stop(FreeLine().text(" dluax error, icon =").integer(info_bad_status).str()); }

}  // namespace

std::string singular_block_message(const ModelView& model, double beta, std::string_view what,
                                   std::span<const int> elements, std::string_view where) {
  constexpr std::size_t shown = 8;
  std::string list;
  for (std::size_t k = 0; k < elements.size() && k < shown; ++k) {
    if (k > 0) list += ", ";
    list += std::to_string(elements[k]);
  }
  if (elements.size() > shown) list += ", ... (" + std::to_string(elements.size()) + " elements)";
  const std::string head = " input.dat: the " + std::string(what) + " " + list + std::string(where) + " is singular; ";
  const std::string fallback = head + "likely cause: coincident or overlapping elements";
  // The causes below read the model's connectivity, which must be whole.
  for (int e = 1; e <= model.nelem; ++e)
    for (const int node : {model.first_node(e), model.second_node(e)})
      if (node < 1 || node > model.nelem) return fallback;
  // Two elements on the same two nodes give the same equations.
  for (std::size_t a = 0; a < elements.size(); ++a)
    for (std::size_t b = a + 1; b < elements.size(); ++b) {
      const int ea = elements[a], eb = elements[b];
      const bool same = (model.first_node(ea) == model.first_node(eb) && model.second_node(ea) == model.second_node(eb)) ||
                        (model.first_node(ea) == model.second_node(eb) && model.second_node(ea) == model.first_node(eb));
      if (same)
        return head + "elements " + std::to_string(std::min(ea, eb)) + " and " + std::to_string(std::max(ea, eb)) +
               " join the same two nodes: remove the duplicate";
    }
  // A whole closed contour of prescribed (normal) velocity in the block, with
  // the velocity equation alone: its normal traction is not determined.
  if (beta == 0.0) {
    const Contours contours = find_contours(model);
    std::vector<char> in_block(static_cast<std::size_t>(model.nelem) + 1, 0);
    for (const int e : elements) in_block[static_cast<std::size_t>(e)] = 1;
    for (int k = 1; k <= contours.count(); ++k) {
      if (!contours.list[static_cast<std::size_t>(k - 1)].closed) continue;
      bool whole = true, framed = false;
      for (const int e : contours.elements_of(k)) {
        whole = whole && in_block[static_cast<std::size_t>(e)] && normal_traction_unknown(model, e);
        framed = framed || model.in_frame(e);
      }
      if (whole)
        return head + "it holds the whole of contour " + std::to_string(k) + " (" +
               element_runs_text(contours.elements_of(k)) + "), whose " + (framed ? "normal " : "") +
               "velocity is prescribed all round: with beta = 0 its normal traction (a pressure inside the "
               "body) is not determined; give beta about 0.1 x the element length, or leave the preconditioner to "
               "the default, which fixes that pressure";
    }
  }
  return fallback;
}

void assemble_leaf_blocks(const OperatorPlan& plan, const LeafBlocks& blocks) {
  const InteractionLists& lists = plan.lists;
  const TreeView& tree = plan.v.tree;
  // Every leaf meets itself exactly once in the near lists, as the pair that
  // names its leaf-table entry. The scratch room of a pair not in the store
  // may fail to be allocated: noted, and the run stopped after the region.
  RegionFailure failure;
#pragma omp parallel
  {
    std::vector<double> scratch;
#pragma omp for schedule(dynamic, 16)
    for (int h = 1; h <= lists.ncell; ++h) failure.guarded([&] {
      for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k) {
        const int entry = lists.near[k].leaf_entry;
        if (entry == 0) continue;
        const std::size_t c = static_cast<std::size_t>(tree.cell_count[h - 1]);
        const std::span<double> dense =
            blocks.prec_blocks.subspan(blocks.leaf_table[3 * entry - 1] - 1, 4 * c * c);
        StoredBlock b = stored_block(plan.near_store, lists, tree, h, k);
        if (plan.near_store.block_at[k] == NearFieldStore::not_stored) {
          // Formed as the store forms it, in scratch room of its widest layout.
          scratch.assign(4 * c * c, 0.0);
          b.values = scratch;
          fill_stored_block(plan.v.model, plan.v.eq, b);
        }
        expand_stored_block(b, dense);
        if (!plan.frame_rows.empty()) turn_block_rows(plan.v.model, b.target_run, b.roles, dense);
      }
    });
  }
  failure.stop_if_failed();
}

void factor_leaf_blocks(const LeafBlocks& blocks, const TreeView& tree, const ModelView& model, double beta) {
  const int nleaf = blocks.prec_index[0];
  if (nleaf <= 0) return;
  // The leaves own disjoint blocks and pivots; a failure is reported for the
  // first failing leaf in table order.
  std::vector<int> leaf_info(static_cast<std::size_t>(nleaf), 0);
#pragma omp parallel for schedule(dynamic, 16)
  for (int k = 1; k <= nleaf; ++k) {
    const Leaf leaf = leaf_of(blocks, tree, k);
    if (leaf.status == status_factored) continue;
    if (leaf.status != status_filled) {
      leaf_info[k - 1] = info_bad_status;
      continue;
    }
    const int order = static_cast<int>(leaf.order);
    // A zero pivot leaves U singular: the solve would divide by zero, so the
    // block is refused rather than used.
    leaf_info[k - 1] = lapack::getrf(leaf.block, order, order, leaf.pivots);
    if (leaf_info[k - 1] == 0) leaf.status = status_factored;
  }
  for (int k = 1; k <= nleaf; ++k) {
    if (leaf_info[k - 1] == 0) continue;
    if (leaf_info[k - 1] == info_bad_status) stop_for_bad_status();
    // Two of the leaf's elements give the same equations.
    const Leaf leaf = leaf_of(blocks, tree, k);
    const std::size_t f = leaf.seg / 2 + 1;
    fatal_stop(singular_block_message(model, beta, "leaf block of elements", tree.elem_order.subspan(f - 1, leaf.order / 2),
                                      " (leaf " + std::to_string(k) + ")"));
  }
}

void precond_solve(const LeafBlocks& blocks, const TreeView& tree, std::span<const double> r, std::span<double> z) {
  const int nleaf = blocks.prec_index[0];
  if (nleaf <= 0) return;
  // M is block-diagonal over the leaves: each leaf's segment of z is its
  // block's inverse applied to the same segment of r. The leaves touch
  // disjoint segments, so they are shared among the threads.
  bool bad_status = false;
#pragma omp parallel for schedule(dynamic, 16) reduction(|| : bad_status)
  for (int k = 1; k <= nleaf; ++k) {
    const Leaf leaf = leaf_of(blocks, tree, k);
    if (leaf.status != status_factored) {
      bad_status = true;
      continue;
    }
    blas::copy(r.subspan(leaf.seg, leaf.order), z.subspan(leaf.seg, leaf.order));
    const int order = static_cast<int>(leaf.order);
    lapack::getrs(leaf.block, order, order, leaf.pivots, z.subspan(leaf.seg, leaf.order));
  }
  if (bad_status) stop_for_bad_status();
}

}  // namespace orm
