#pragma once
// The near-field store: the coefficients of every near pair of the
// interaction lists under the roles of the boundary system, computed once
// when the plan is built and then applied as a sparse product by every
// operator application. Applications under other roles (the right-hand
// side) integrate their near pairs afresh.
//
// Its size is bounded by a budget: pairs are given room in the order of the
// lists (level, target cell, partner) while it lasts; the pairs beyond it are
// integrated afresh at every application. The store lives outside the work
// block, beside the interaction lists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/large_allocation.hpp"
#include "base/views.hpp"
#include "operator/interaction_lists.hpp"
#include "operator/near_field.hpp"

namespace orm {

struct NearFieldStore {
  static constexpr std::size_t not_stored = SIZE_MAX;
  std::size_t budget_bytes = 0;
  Roles roles;   // the roles the coefficients are formed under
  // Per near pair (index into InteractionLists::near): first coefficient of
  // its block (see StoredBlock in near_field.hpp), or not_stored.
  std::vector<std::size_t> block_at;
  LargeArray<double> coeffs;
  std::size_t ncoeff = 0;
  std::size_t pairs_stored = 0;
  std::size_t element_pairs_stored = 0;

  // Bytes held: coefficients and block index.
  std::size_t bytes() const;
};

// The default budget: a quarter of the physical memory (2 GiB where the
// system does not say). A pair beyond it is integrated afresh at every
// application (about 55 ns against a few for the stored product), so the
// store is worth its memory wherever it fits: on 10^4 cylinders of 100
// elements (10^6) the whole store takes 2.3 GB, and holding it all instead
// of the 1.3 GB that a 2 GiB budget left made the run 1.37 times faster.
// On a machine of 8 GB it is the 2 GiB of old, which keeps a run of 10^6
// elements with kdim 50 below 4 GB.
std::size_t default_near_field_budget();

// Lays out room for the near pairs of the lists within the budget, in list
// order (a block's size depends on its source elements' roles), and fills
// every stored block under `roles` (the target cells shared among the
// threads; each writes its own blocks). A budget of 0 stores nothing. When
// the system refuses the memory, the pairs are laid out again within a
// quarter less until it grants it (or nothing is stored): the pairs left out
// are integrated afresh, with the same results.
NearFieldStore build_near_field_store(const InteractionLists& lists, const ModelView& model, const TreeView& tree,
                                      const EquationConstants& eq, Roles roles, std::size_t budget_bytes);

// The stored block of near pair k (whose target cell is h), for
// apply_stored_block and expand_stored_block; k must have room in the store.
StoredBlock stored_block(const NearFieldStore& store, const InteractionLists& lists, const TreeView& tree, int h,
                         std::size_t k);

}  // namespace orm
