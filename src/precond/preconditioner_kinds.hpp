#pragma once
// The kinds of preconditioner a run may choose (the optional third group of
// input.cnd), each with its number in the control file, the name the summary
// gives it and a label for texts. Every message and every writer takes the
// numbers and names from this table; the Python tools hold the same table
// (tools/ormavel_py/preconditioners.py), and their tests compare the two.
#include <span>
#include <string>

namespace orm {

enum class PreconditionerKind { leaf_blocks = 0, two_level = 1, multilevel = 2 };

struct PreconditionerKindEntry {
  PreconditionerKind kind;
  int number;          // the value of input.cnd's third group
  const char* name;    // as the summary writes it
  const char* label;   // in remarks and help texts
};

inline constexpr PreconditionerKindEntry preconditioner_kinds[] = {
    {PreconditionerKind::leaf_blocks, 0, "leaf blocks", "leaf blocks only"},
    {PreconditionerKind::two_level, 1, "two-level", "two-level"},
    {PreconditionerKind::multilevel, 2, "multilevel", "multilevel"},
};

// The kind of a run that leaves the third group out.
inline constexpr PreconditionerKind default_preconditioner = PreconditionerKind::multilevel;

// The entry of a kind; of a number (nullptr when no kind has it).
const PreconditionerKindEntry& preconditioner_entry(PreconditionerKind kind);
const PreconditionerKindEntry* preconditioner_of_number(int number);

// "0 (leaf blocks), 1 (two-level) or 2 (multilevel)", for messages.
std::string preconditioner_choices();

}  // namespace orm
