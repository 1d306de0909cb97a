/*
 * Serves the table preconditioner_kinds by linear scan and as one phrase for messages, so a new
 * row reaches these functions without a change here.
 */
#include "precond/preconditioner_kinds.hpp"

namespace orm {

const PreconditionerKindEntry& preconditioner_entry(PreconditionerKind kind) {
  for (const PreconditionerKindEntry& k : preconditioner_kinds)
    if (k.kind == kind) return k;
  return preconditioner_kinds[0];
}

const PreconditionerKindEntry* preconditioner_of_number(int number) {
  for (const PreconditionerKindEntry& k : preconditioner_kinds)
    if (k.number == number) return &k;
  // A number read from outside may match no row, so callers must test for null.
  return nullptr;
}

std::string preconditioner_choices() {
  std::string s;
  const std::size_t n = std::size(preconditioner_kinds);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) s += i + 1 == n ? " or " : ", ";
    s += std::to_string(preconditioner_kinds[i].number) + " (" + preconditioner_kinds[i].name + ")";
  }
  return s;
}

}  // namespace orm
