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
from .numbers import real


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
    # The Free bodies section: (element (1-based, any of the body's contour),
    # fx, fy, torque) per free body.
    free_bodies: list = field(default_factory=list)
    # Per element: its conditions normal and tangential (the Normal-tangential section).
    frames: np.ndarray = field(default_factory=lambda: np.zeros(0, dtype=bool))
    # The Periodic section: (Lx, Ly, gx, gy), or None.
    periodic: tuple = None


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


def model_file_chunks(m, lines_per_chunk=65536):
    """The text of input.dat in pieces of whole lines, so that a model of
    millions of elements or field points is written without holding its
    whole text."""
    head = [m.title[:78], f"{len(m.elements)} {len(m.field_points)} {real_text(m.visc)}   nelem nfield visc",
            f"{real_text(m.alpha)} {real_text(m.beta)}   alpha beta", "Nodes: label x y"]
    yield "\n".join(head) + "\n"
    for first in range(0, len(m.nodes), lines_per_chunk):
        yield "".join(f"{i} {real_text(x)} {real_text(y)}\n"
                      for i, (x, y) in enumerate(m.nodes[first:first + lines_per_chunk], first + 1))
    yield "Elements: label node1 node2 typex typey valuex valuey\n"
    for first in range(0, len(m.elements), lines_per_chunk):
        part = zip(m.elements[first:first + lines_per_chunk], m.bc[first:first + lines_per_chunk])
        yield "".join(f"{e} {a + 1} {b + 1} {tx:.1f} {ty:.1f} {real_text(vx)} {real_text(vy)}\n"
                      for e, ((a, b), (tx, ty, vx, vy)) in enumerate(part, first + 1))
    if len(m.field_points):
        yield "Field points: label x y\n"
        for first in range(0, len(m.field_points), lines_per_chunk):
            yield "".join(f"{j} {real_text(x)} {real_text(y)}\n"
                          for j, (x, y) in enumerate(m.field_points[first:first + lines_per_chunk], first + 1))
    if m.free_bodies:
        yield "Free bodies: label element fx fy torque\n" + "".join(
            f"{k} {e} {real_text(fx)} {real_text(fy)} {real_text(t)}\n"
            for k, (e, fx, fy, t) in enumerate(m.free_bodies, 1))
    if np.any(m.frames):
        yield "Normal-tangential: label first last\n" + "".join(
            f"{k} {a} {b}\n" for k, (a, b) in enumerate(frame_ranges(m.frames), 1))
    if m.periodic is not None:
        yield "Periodic: Lx Ly gx gy\n" + " ".join(real_text(v) for v in m.periodic) + "\n"


def frame_ranges(frames):
    """The runs (first, last) of consecutive elements (numbered from 1) whose
    flag is set."""
    f = np.concatenate(([False], np.asarray(frames, dtype=bool), [False]))
    edges = np.flatnonzero(f[1:] != f[:-1])
    return [(int(a) + 1, int(b)) for a, b in zip(edges[::2], edges[1::2])]


def model_file_text(m):
    return "".join(model_file_chunks(m))


# Method controls of input.cnd, in file order, with the importer's defaults.
CONTROL_DEFAULTS = {"maxel": 10, "nlevmx": 15, "nexp": 20, "nexpl": 20, "tol": 1e-6,
                    "maxia": 50, "ncellmx": 0, "nleafmx": 0, "kdim": 30, "nwksz": 0}


def control_file_text(c, preconditioner=None, steps=None):
    """input.cnd; `steps` (nsteps, dt, every) adds the fourth group, after
    the preconditioner's (written as the default when not given)."""
    text = (f"{c['maxel']} {c['nlevmx']} {c['nexp']} {c['nexpl']} {c['tol']!r}   maxel nlevmx nexp nexpl tol\n"
            f"{c['maxia']} {c['ncellmx']} {c['nleafmx']} {c['kdim']} {c['nwksz']}   maxia ncellmx nleafmx kdim nwksz\n")
    if preconditioner is None and steps is not None:
        preconditioner = preconditioners.DEFAULT
    if preconditioner is not None:
        text += f"{preconditioner}   preconditioner ({preconditioners.remark()})\n"
    if steps is not None:
        nsteps, dt, every = steps
        text += f"{nsteps} {real_text(dt)} {every}   nsteps dt every\n"
    return text
