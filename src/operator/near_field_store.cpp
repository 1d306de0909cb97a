#include "operator/near_field_store.hpp"

#include <algorithm>
#include <new>
#include <unistd.h>

namespace orm {

std::size_t NearFieldStore::bytes() const {
  return ncoeff * sizeof(double) + block_at.size() * sizeof(std::size_t) + roles.size();
}

std::size_t default_near_field_budget() {
  const std::size_t two_gib = std::size_t{2} << 30;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return two_gib;
  return std::min(two_gib, static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) / 4);
}

NearFieldStore plan_near_field_store(const InteractionLists& lists, const TreeView& tree, std::size_t budget_bytes) {
  NearFieldStore store;
  store.budget_bytes = budget_bytes;
  store.block_at.assign(lists.near.size(), NearFieldStore::not_stored);
  std::size_t used = lists.near.size() * sizeof(std::size_t) + 2 * tree.elem_order.size();
  std::size_t next = 0;
  for (int h = 1; h <= lists.ncell; ++h) {
    const std::size_t c_t = static_cast<std::size_t>(tree.cell_count[h - 1]);
    for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k) {
      const std::size_t c_s = static_cast<std::size_t>(tree.cell_count[lists.near[k].source - 1]);
      const std::size_t n = 4 * c_t * c_s;
      if (used + n * sizeof(double) > budget_bytes) continue;
      store.block_at[k] = next;
      next += n;
      used += n * sizeof(double);
      ++store.pairs_stored;
    }
  }
  // Filled by the first pass that uses it. Without the memory, every pair is
  // integrated afresh, as beyond the budget.
  if (next > 0) store.coeffs.reset(new (std::nothrow) double[next]);
  if (store.coeffs == nullptr) {
    std::fill(store.block_at.begin(), store.block_at.end(), NearFieldStore::not_stored);
    store.pairs_stored = 0;
    next = 0;
  }
  store.ncoeff = next;
  return store;
}

bool near_field_store_current(NearFieldStore& store, const ModelView& model) {
  const std::size_t n = static_cast<std::size_t>(std::max(model.nelem, 0));
  std::vector<std::uint8_t> roles(n);
  for (std::size_t e = 0; e < n; ++e)
    roles[e] = static_cast<std::uint8_t>((model.elem_bc[4 * e] == 1.0 ? 1 : 0) | (model.elem_bc[4 * e + 1] == 1.0 ? 2 : 0));
  if (roles == store.roles) return true;
  store.roles = std::move(roles);
  return false;
}

}  // namespace orm
