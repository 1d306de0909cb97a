#pragma once
// The near-field store: the coefficients of every near pair of the
// interaction lists, computed once and then applied as a sparse product by
// every operator application. The coefficients depend on the roles the type
// codes give each direction (a traction or a velocity column), so the store
// remembers the roles it was filled under and is filled again when they
// change. The right-hand side, applied once under exchanged roles, does not
// use it.
//
// Its size is bounded by a budget: pairs are given room in the order of the
// lists (level, target cell, partner) while it lasts; the pairs beyond it are
// integrated afresh at every application. The store lives outside the work
// block, beside the interaction lists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/views.hpp"
#include "operator/interaction_lists.hpp"

namespace orm {

struct NearFieldStore {
  static constexpr std::size_t not_stored = SIZE_MAX;
  std::size_t budget_bytes = 0;
  // Per near pair (index into InteractionLists::near): first coefficient of
  // its block (see StoredBlock in near_field.hpp), or not_stored.
  std::vector<std::size_t> block_at;
  std::unique_ptr<double[]> coeffs;
  std::size_t ncoeff = 0;
  std::size_t pairs_stored = 0;
  std::size_t element_pairs_stored = 0;
  // Per element, bit 0 / bit 1: direction x / y carries a traction (code
  // exactly 1.0) in the laid out and filled coefficients; empty while
  // nothing is laid out.
  std::vector<std::uint8_t> roles;

  // Bytes held: coefficients, block index and role record.
  std::size_t bytes() const;
};

// The default budget: 2 GiB, but no more than a quarter of the physical
// memory. It keeps a run of 10^6 elements with kdim 50 below 4 GB.
std::size_t default_near_field_budget();

// An empty store with its budget: its blocks are laid out and filled by the
// first operator application (refresh_near_field_store).
NearFieldStore plan_near_field_store(const InteractionLists& lists, std::size_t budget_bytes);

// Whether the stored coefficients belong to the roles now in elem_bc. When
// they do not (or nothing is laid out yet), the roles are recorded, the
// blocks are laid out again for them (a block's size depends on its source
// elements' roles) within the budget, in the order of the lists (level,
// target cell, partner), and false is returned: the caller must fill every
// stored block in its next pass.
bool refresh_near_field_store(NearFieldStore& store, const InteractionLists& lists, const TreeView& tree,
                              const ModelView& model);

}  // namespace orm
