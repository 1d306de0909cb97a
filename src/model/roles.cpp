/*
 * Packs each element's type codes and frame flag into one byte of role bits, element e at index e
 * - 1, and derives the exchanged bytes from those.
 */
#include "model/roles.hpp"

#include <cstddef>

namespace orm {

namespace {

std::uint8_t role_of(const ModelView& model, int e) {
  return static_cast<std::uint8_t>((model.type_x(e) == 1.0 ? traction_x : 0) |
                                   (model.type_y(e) == 1.0 ? traction_y : 0) | (model.in_frame(e) ? in_frame : 0));
}

}  // namespace

std::vector<std::uint8_t> unknown_roles(const ModelView& model) {
  // A negative nelem would wrap to a huge size here; it gives an empty vector instead.
  const std::size_t n = model.nelem > 0 ? static_cast<std::size_t>(model.nelem) : 0;
  std::vector<std::uint8_t> roles(n);
  for (int e = 1; e <= model.nelem; ++e) roles[static_cast<std::size_t>(e - 1)] = role_of(model, e);
  return roles;
}

std::vector<std::uint8_t> exchanged_roles(Roles roles) {
  std::vector<std::uint8_t> out(roles.size());
  // The exclusive or flips both traction bits and keeps in_frame: traction_x alone becomes
  // traction_y alone.
  for (std::size_t e = 0; e < roles.size(); ++e) out[e] = static_cast<std::uint8_t>(roles[e] ^ (traction_x | traction_y));
  return out;
}

bool normal_traction_unknown(const ModelView& model, int e) { return normal_traction_unknown(role_of(model, e)); }

}  // namespace orm
