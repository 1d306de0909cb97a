"""The preconditioner kinds of input.cnd's third group.

Each kind: its number in the control file, the name the run's summary gives
it (output_summary.json, solver.preconditioner) and a label for remarks. The
program holds the same table (src/precond/preconditioner_kinds.hpp); the
tests run the program with every number and compare the names.
"""

KINDS = [
    (0, "leaf blocks", "leaf blocks only"),
    (1, "two-level", "two-level"),
    (2, "multilevel", "multilevel"),
]
NUMBERS = tuple(number for number, _, _ in KINDS)
DEFAULT = 2


def remark():
    """'2 multilevel, 1 two-level, 0 leaf blocks only': the default first."""
    ordered = sorted(KINDS, key=lambda k: (k[0] != DEFAULT, -k[0]))
    return ", ".join(f"{number} {label}" for number, _, label in ordered)


def choices():
    """'2 multilevel (default), 1 two-level, 0 leaf blocks only'."""
    ordered = sorted(KINDS, key=lambda k: (k[0] != DEFAULT, -k[0]))
    return ", ".join(f"{number} {label}" + (" (default)" if number == DEFAULT else "")
                     for number, _, label in ordered)


def name_of(number):
    for n, name, _ in KINDS:
        if n == number:
            return name
    raise KeyError(number)
