"""Numbers as the program writes and reads them.

The fixed-width tables (output_boundary.plt, output_model_field.plt, the
force line of output.dat) write a number of magnitude 1e100 or more, or below
1e-99, with a three-digit exponent in place of the letter, as Fortran's E
format does: 0.26288272+119 is 0.26288272E+119, and 0.5-120 is 0.5E-120. The
letter gives way so that the field keeps its width and a negative value
still leaves a blank before it. A field of asterisks is a value that did not
fit (not a number). The input files write the exponent with E or D."""

import math
import re

# A mantissa followed directly by a signed exponent of three digits.
_BARE_EXPONENT = re.compile(r"^([+-]?(?:\d+\.?\d*|\.\d+))([+-]\d{3})$")


def real(text):
    """A real number of the input files or the tables: E or D exponents
    (1.0D+00), and the tables' three-digit exponents without a letter."""
    text = text.strip().replace("D", "E").replace("d", "e")
    bare = _BARE_EXPONENT.match(text)
    if bare:
        text = f"{bare.group(1)}E{bare.group(2)}"
    return float(text)


def table_real(text):
    """A number of a fixed-width table; a field of asterisks (a value that
    did not fit) is taken as not-a-number."""
    text = text.strip()
    return math.nan if text.startswith("*") else real(text)
