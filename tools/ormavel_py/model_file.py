"""The two input files of the flow program: reading input.dat (its title,
nodes, elements and field points) and writing input.cnd and input.dat.

Both files are read group by group: every group starts on a new line, values
are separated by blanks, commas or line ends, a group may run over several
lines, and the rest of the line after a group's last value is ignored."""

import os
import re
from dataclasses import dataclass, field

import numpy as np

from . import preconditioners


class FreeFormatReader:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="latin-1") as f:
            self.lines = f.read().splitlines()
        self.pos = 0

    def line(self):
        if self.pos >= len(self.lines):
            raise ValueError(f"{self.path}: the file ends early")
        self.pos += 1
        return self.lines[self.pos - 1]

    def group(self, count):
        values = []
        while len(values) < count:
            tokens = [t for t in re.split(r"[\s,]+", self.line()) if t]
            values.extend(tokens[: count - len(values)])
        return values


def real(text):
    return float(text.replace("D", "E").replace("d", "e"))


@dataclass
class Model:
    title: str = ""
    visc: float = 1.0
    alpha: float = 1.0
    beta: float = 0.0
    nodes: np.ndarray = field(default_factory=lambda: np.zeros((0, 2)))        # x, y
    elements: np.ndarray = field(default_factory=lambda: np.zeros((0, 2), dtype=np.int64))  # 0-based nodes
    bc: np.ndarray = field(default_factory=lambda: np.zeros((0, 4)))           # type x, type y, value x, value y
    field_points: np.ndarray = field(default_factory=lambda: np.zeros((0, 2)))
    sections: str = ""        # the optional sections after the field points (text)


def read_model(run_dir):
    """The model of RUN_DIR/input.dat."""
    r = FreeFormatReader(os.path.join(run_dir, "input.dat"))
    m = Model()
    m.title = r.line()[:78].strip()
    g = r.group(3)
    nelem, nfield, m.visc = int(g[0]), int(g[1]), real(g[2])
    m.alpha, m.beta = (real(v) for v in r.group(2))
    r.line()
    m.nodes = np.array([[real(v) for v in r.group(3)[1:]] for _ in range(nelem)]).reshape(-1, 2)
    r.line()
    rows = [r.group(7) for _ in range(nelem)]
    m.elements = np.array([[int(g[1]) - 1, int(g[2]) - 1] for g in rows], dtype=np.int64).reshape(-1, 2)
    m.bc = np.array([[real(v) for v in g[3:7]] for g in rows]).reshape(-1, 4)
    if nfield > 0:
        r.line()
        m.field_points = np.array([[real(v) for v in r.group(3)[1:]] for _ in range(nfield)]).reshape(-1, 2)
    return m


def real_text(v):
    """All 17 significant digits, so the program reads back the same double."""
    return f"{v:.16E}"


def model_file_text(m):
    out = [m.title[:78], f"{len(m.elements)} {len(m.field_points)} {real_text(m.visc)}   nelem nfield visc",
           f"{real_text(m.alpha)} {real_text(m.beta)}   alpha beta", "Nodes: label x y"]
    out += [f"{i} {real_text(x)} {real_text(y)}" for i, (x, y) in enumerate(m.nodes, 1)]
    out.append("Elements: label node1 node2 typex typey valuex valuey")
    out += [f"{e} {a + 1} {b + 1} {tx:.1f} {ty:.1f} {real_text(vx)} {real_text(vy)}"
            for e, ((a, b), (tx, ty, vx, vy)) in enumerate(zip(m.elements, m.bc), 1)]
    if len(m.field_points):
        out.append("Field points: label x y")
        out += [f"{j} {real_text(x)} {real_text(y)}" for j, (x, y) in enumerate(m.field_points, 1)]
    return "\n".join(out) + "\n" + m.sections


# Method controls of input.cnd, in file order, with the importer's defaults.
CONTROL_DEFAULTS = {"maxel": 10, "nlevmx": 15, "nexp": 20, "nexpl": 20, "tol": 1e-6,
                    "maxia": 50, "ncellmx": 0, "nleafmx": 0, "kdim": 30, "nwksz": 0}


def control_file_text(c, preconditioner=None):
    text = (f"{c['maxel']} {c['nlevmx']} {c['nexp']} {c['nexpl']} {c['tol']!r}   maxel nlevmx nexp nexpl tol\n"
            f"{c['maxia']} {c['ncellmx']} {c['nleafmx']} {c['kdim']} {c['nwksz']}   maxia ncellmx nleafmx kdim nwksz\n")
    if preconditioner is not None:
        text += f"{preconditioner}   preconditioner ({preconditioners.remark()})\n"
    return text
