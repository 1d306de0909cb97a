#pragma once
// The roles of the unknowns, read once from the model's type codes: a type
// code of exactly 1.0 prescribes the velocity of that direction, so its
// traction is the unknown; any other code prescribes the traction, so its
// velocity is the unknown. An element in its normal-tangential frame
// (ModelView::frames) has its two directions there, and carries the bit
// in_frame. The type codes themselves are never changed.
#include <cstdint>
#include <vector>

#include "base/views.hpp"

namespace orm {

// The roles of the boundary system (see Roles in base/views.hpp).
std::vector<std::uint8_t> unknown_roles(const ModelView& model);

// The same with every direction exchanged (the frames kept): the roles
// under which the prescribed values are the densities (the right-hand side).
std::vector<std::uint8_t> exchanged_roles(Roles roles);

// Whether element e's normal traction is an unknown (normal_traction_unknown
// of its role).
bool normal_traction_unknown(const ModelView& model, int e);

}  // namespace orm
