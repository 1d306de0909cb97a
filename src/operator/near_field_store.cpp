#include "operator/near_field_store.hpp"

#include <algorithm>
#include <new>
#include <unistd.h>

namespace orm {

std::size_t NearFieldStore::bytes() const { return ncoeff * sizeof(double) + block_at.size() * sizeof(std::size_t); }

std::size_t default_near_field_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return std::size_t{2} << 30;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) / 4;
}

namespace {

std::span<const int> cell_run(const TreeView& tree, int c) {
  return tree.elem_order.subspan(tree.cell_first[c - 1] - 1, tree.cell_count[c - 1]);
}

// Room for the pairs in list order while `budget_bytes` lasts; a source
// element takes stored_width(role) coefficients per target element. Returns
// the coefficients laid out.
std::size_t lay_out_blocks(NearFieldStore& store, const InteractionLists& lists, const TreeView& tree,
                           std::size_t budget_bytes) {
  // Widths summed along the tree order: a cell's source widths are a difference.
  const std::size_t n = tree.elem_order.size();
  std::vector<std::size_t> width_before(n + 1, 0);
  for (std::size_t p = 0; p < n; ++p)
    width_before[p + 1] = width_before[p] + stored_width(store.roles[tree.elem_order[p] - 1]);
  store.block_at.assign(lists.near.size(), NearFieldStore::not_stored);
  store.pairs_stored = store.element_pairs_stored = 0;
  std::size_t used = lists.near.size() * sizeof(std::size_t);
  std::size_t next = 0;
  for (int h = 1; h <= lists.ncell; ++h) {
    const std::size_t c_t = static_cast<std::size_t>(tree.cell_count[h - 1]);
    for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k) {
      const int a = lists.near[k].source;
      const std::size_t first = static_cast<std::size_t>(tree.cell_first[a - 1] - 1);
      const std::size_t c_s = static_cast<std::size_t>(tree.cell_count[a - 1]);
      const std::size_t size = c_t * (width_before[first + c_s] - width_before[first]);
      if (used + size * sizeof(double) > budget_bytes) continue;
      store.block_at[k] = next;
      next += size;
      used += size * sizeof(double);
      ++store.pairs_stored;
      store.element_pairs_stored += c_t * c_s;
    }
  }
  return next;
}

// The store's memory: the layout within the budget, and when the system
// refuses that much (a limit on the process's memory), the layout within a
// quarter less, and so on, so that as much of the store is kept as the
// memory allows; without any, every pair is integrated afresh, as beyond
// the budget. What the run takes after the store (the preconditioner's
// set-up, the field points, the output) is not known here: once refused,
// the store keeps half of what the system then grants and leaves the rest.
void allocate_blocks(NearFieldStore& store, const InteractionLists& lists, const TreeView& tree) {
  const std::size_t index_bytes = lists.near.size() * sizeof(std::size_t);
  std::size_t budget = store.budget_bytes;
  bool refused = false;
  for (;;) {
    const std::size_t next = lay_out_blocks(store, lists, tree, budget);
    if (next > 0) store.coeffs = allocate_large_array<double>(next);
    if (next == 0 || store.coeffs != nullptr) {
      if (refused && next > 0) {
        store.coeffs = LargeArray<double>();
        refused = false;   // once
        budget = index_bytes + next * sizeof(double) / 2;
        continue;
      }
      store.ncoeff = next;
      return;
    }
    refused = true;
    budget = index_bytes + next * sizeof(double) / 4 * 3;
  }
}

}  // namespace

StoredBlock stored_block(const NearFieldStore& store, const InteractionLists& lists, const TreeView& tree, int h,
                         std::size_t k) {
  const std::size_t at = store.block_at[k];
  // A pair outside the store has no values here (the caller gives it room).
  const std::span<double> values = at == NearFieldStore::not_stored
                                       ? std::span<double>()
                                       : std::span<double>(store.coeffs.get() + at, store.ncoeff - at);
  return StoredBlock{values, cell_run(tree, h), cell_run(tree, lists.near[k].source), store.roles};
}

NearFieldStore build_near_field_store(const InteractionLists& lists, const ModelView& model, const TreeView& tree,
                                      const EquationConstants& eq, Roles roles, std::size_t budget_bytes) {
  NearFieldStore store;
  store.budget_bytes = budget_bytes;
  store.roles = roles;
  allocate_blocks(store, lists, tree);
  if (store.pairs_stored == 0) return store;
  // Every target cell fills its own pairs' blocks.
#pragma omp parallel for schedule(dynamic, 16)
  for (int h = 1; h <= lists.ncell; ++h)
    for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k)
      if (store.block_at[k] != NearFieldStore::not_stored)
        fill_stored_block(model, eq, stored_block(store, lists, tree, h, k));
  return store;
}

}  // namespace orm
