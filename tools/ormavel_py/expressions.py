"""Prescribed values written as arithmetic expressions of the element
midpoint (x, y), such as "6 * y * (1 - y)" for a parabolic inflow.

An expression holds numbers (1, 0.5, 2e-3), x and y, pi, the operators
+ - * / and ^ (or **, the power, binding tighter than a sign: -2^2 is -4,
and to the right: 2^3^2 is 2^9), parentheses, and the functions sqrt exp
log sin cos tan abs (one argument) and min max (two or more). It is read by
the small recursive-descent parser below into a tree of those operations
and evaluated on numpy arrays of the midpoints; nothing of it is ever handed
to Python's eval or any other interpreter, so a name outside that list is an
error, not a call.

Grammar (precedence climbing from the loosest):
    sum     := product (("+" | "-") product)*
    product := signed (("*" | "/") signed)*
    signed  := ("+" | "-") signed | power
    power   := atom (("^" | "**") signed)?
    atom    := number | "x" | "y" | "pi" | function "(" sum ("," sum)* ")" | "(" sum ")"
"""

import math
import re

import numpy as np

FUNCTIONS = {"sqrt": (np.sqrt, 1), "exp": (np.exp, 1), "log": (np.log, 1), "sin": (np.sin, 1),
             "cos": (np.cos, 1), "tan": (np.tan, 1), "abs": (np.abs, 1),
             "min": (np.minimum, 2), "max": (np.maximum, 2)}   # min and max: two arguments or more
CONSTANTS = {"pi": math.pi}
VARIABLES = ("x", "y")
HELP = ("an expression of x and y (the element's midpoint) may hold numbers, + - * / ^ ( ), pi and "
        "sqrt exp log sin cos tan abs min max")

MAX_DEPTH = 100          # nested parentheses, signs and powers
MAX_LENGTH = 10000       # characters

_TOKEN = re.compile(r"(?P<number>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)|(?P<name>[A-Za-z_][A-Za-z_0-9]*)"
                    r"|(?P<op>\*\*|[-+*/^(),])")


class ExpressionError(Exception):
    """A fault of an expression at a position (1-based character)."""

    def __init__(self, problem, position):
        super().__init__(problem)
        self.problem = problem
        self.position = position


class _Parser:
    """The tokens are read one ahead of the parse, so that the first fault in
    the order of reading is the one reported."""

    def __init__(self, text):
        self.text = text
        self.i = 0
        self.depth = 0
        self.next = self.read_token()

    def read_token(self):
        """(kind, text, position) of the next token, ("end", "", position) at the end."""
        text = self.text
        while self.i < len(text) and text[self.i].isspace():
            self.i += 1
        if self.i == len(text):
            return ("end", "", len(text) + 1)
        m = _TOKEN.match(text, self.i)
        if m is None:
            raise ExpressionError(f"unexpected character {text[self.i]!r}", self.i + 1)
        self.i = m.end()
        return (m.lastgroup, m.group(), m.start() + 1)

    def peek(self):
        return self.next

    def take(self):
        t = self.next
        self.next = self.read_token() if t[0] != "end" else t
        return t

    def expect(self, op, what):
        kind, text, pos = self.peek()
        if kind != "op" or text != op:
            raise ExpressionError(f"expected {what}, found {_shown(kind, text)}", pos)
        self.take()

    def deeper(self, pos):
        self.depth += 1
        if self.depth > MAX_DEPTH:
            raise ExpressionError(f"nested more than {MAX_DEPTH} deep", pos)

    def sum(self):
        node = self.product()
        while self.peek()[0] == "op" and self.peek()[1] in "+-":
            op = self.take()[1]
            node = ("binary", op, node, self.product())
        return node

    def product(self):
        node = self.signed()
        while self.peek()[0] == "op" and self.peek()[1] in ("*", "/"):
            op = self.take()[1]
            node = ("binary", op, node, self.signed())
        return node

    def signed(self):
        kind, text, pos = self.peek()
        if kind == "op" and text in "+-":
            self.take()
            self.deeper(pos)
            operand = self.signed()
            self.depth -= 1
            return ("negate", operand) if text == "-" else operand
        return self.power()

    def power(self):
        base = self.atom()
        kind, text, pos = self.peek()
        if kind == "op" and text in ("^", "**"):
            self.take()
            self.deeper(pos)
            exponent = self.signed()
            self.depth -= 1
            return ("binary", "^", base, exponent)
        return base

    def atom(self):
        kind, text, pos = self.take()
        if kind == "number":
            return ("number", float(text))
        if kind == "name":
            if text in VARIABLES:
                return ("variable", text)
            if text in CONSTANTS:
                return ("number", CONSTANTS[text])
            if text not in FUNCTIONS:
                raise ExpressionError(f"unknown name \"{text}\"", pos)
            self.expect("(", f"\"(\" after the function {text}")
            self.deeper(pos)
            args = [self.sum()]
            while self.peek()[0] == "op" and self.peek()[1] == ",":
                self.take()
                args.append(self.sum())
            self.expect(")", f"\",\" or \")\" in the arguments of {text}")
            self.depth -= 1
            least = FUNCTIONS[text][1]
            if len(args) < least or (least == 1 and len(args) > 1):
                count = "one argument" if least == 1 else "two arguments or more"
                raise ExpressionError(f"{text} takes {count}, found {len(args)}", pos)
            return ("call", text, args)
        if kind == "op" and text == "(":
            self.deeper(pos)
            node = self.sum()
            self.expect(")", "\")\"")
            self.depth -= 1
            return node
        raise ExpressionError(f"expected a number, x, y, a function or \"(\", found {_shown(kind, text)}", pos)


def _shown(kind, text):
    return "the end of the expression" if kind == "end" else f"\"{text}\""


def parse(text):
    """The tree of an expression; ExpressionError on a fault."""
    if len(text) > MAX_LENGTH:
        raise ExpressionError(f"longer than {MAX_LENGTH} characters", MAX_LENGTH + 1)
    p = _Parser(text)
    if p.peek()[0] == "end":
        raise ExpressionError("the expression is empty", 1)
    node = p.sum()
    kind, token, pos = p.peek()
    if kind != "end":
        raise ExpressionError(f"unexpected {_shown(kind, token)} after a complete expression", pos)
    return node


def evaluate(node, x, y):
    """The values of a parsed expression at the points (x, y), numpy arrays
    of one shape; values that are not finite are left for the caller."""
    kind = node[0]
    if kind == "number":
        return np.full(np.shape(x), node[1])
    if kind == "variable":
        return np.array(x if node[1] == "x" else y, dtype=float)
    if kind == "negate":
        return -evaluate(node[1], x, y)
    if kind == "binary":
        a, b = evaluate(node[2], x, y), evaluate(node[3], x, y)
        with np.errstate(all="ignore"):
            if node[1] == "+":
                return a + b
            if node[1] == "-":
                return a - b
            if node[1] == "*":
                return a * b
            if node[1] == "/":
                return a / b
            return np.power(a, b)
    function = FUNCTIONS[node[1]][0]
    values = [evaluate(arg, x, y) for arg in node[2]]
    with np.errstate(all="ignore"):
        result = values[0] if len(values) > 1 else function(values[0])
        for v in values[1:]:
            result = function(result, v)
    return result
