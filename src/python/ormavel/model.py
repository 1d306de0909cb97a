"""A model of the program as numpy arrays: the records of input.dat, its
optional sections by name, and the controls of input.cnd that go with it.
docs/python.md gives the conventions of every array."""

import os

import numpy as np

from . import _core
from .controls import merged_controls
from .errors import Error, warn


def _table(value, rows, name, dtype=np.float64):
    """`value` as a C-ordered (rows, 2) array (a scalar or a pair is
    repeated on every row)."""
    a = np.asarray(value, dtype=dtype)
    if a.ndim < 2:
        a = np.broadcast_to(a, (rows, 2))
    if a.shape != (rows, 2):
        raise Error(f"model: {name} must be an array of shape ({rows}, 2), found {a.shape}")
    return np.ascontiguousarray(a)


def _indices(value, name):
    """`value` as a C-ordered (rows, 2) array of int32 or int64."""
    a = np.asarray(value)
    if a.ndim != 2 or a.shape[1] != 2:
        raise Error(f"model: {name} must be an array of shape (nelem, 2), found {a.shape}")
    if a.size and a.dtype.kind not in "iu":
        raise Error(f"model: {name} must hold integers (indices from 0), found {a.dtype}")
    return np.ascontiguousarray(a) if a.dtype in (np.int32, np.int64) else a.astype(np.int64)


def _section(name, table, columns):
    if not isinstance(table, dict):
        raise Error(f"model: {name} must be a dict of the columns {', '.join(columns)}")
    missing = [c for c in columns if c not in table]
    if missing:
        raise Error(f"model: {name} lacks the columns {', '.join(missing)} (it has {', '.join(columns)})")
    out = {c: np.atleast_1d(np.asarray(table[c])) for c in columns}
    lengths = {len(v) for v in out.values()}
    if len(lengths) > 1 or any(v.ndim != 1 for v in out.values()):
        raise Error(f"model: the columns of {name} must be 1-D arrays of one length")
    for c, v in out.items():
        if c in ("element", "first", "last") and v.size and v.dtype.kind not in "iu":
            raise Error(f"model: {name}[{c!r}] must hold integers (rows of elements, from 0)")
    return out


class Model:
    """The boundary of the fluid as straight elements, the conditions on
    them, the field points, and the optional sections.

    nodes         (nelem, 2) node coordinates
    elements      (nelem, 2) the first and second node of every element,
                  indices into nodes from 0
    types         (nelem, 2) type x, type y: 1 the velocity is prescribed,
                  2 the traction (a number or a pair applies to all)
    values        (nelem, 2) the prescribed velocity or traction
    viscosity, alpha, beta   as in input.dat
    field_points  (nfield, 2) points where the velocity and pressure are
                  evaluated
    title         the title line of input.dat
    source        what messages call the model: "model", or the file
                  Model.read read it from
    controls      the controls of input.cnd (Model.read sets the folder's;
                  None: the defaults, ormavel.default_controls())
    free_bodies   dict of columns element (a row of elements on the body's
                  contour, from 0), fx, fy, torque: the external force and
                  torque of every free body
    normal_tangential  dict of columns first, last (rows of elements from
                  0, both included): the elements whose types and values
                  are normal and tangential (the Normal-tangential section)
    periodic      dict of columns lx, ly, gx, gy of one row: the periodic
                  cell (ly 0: a periodic channel) and the mean pressure
                  gradient (the Periodic section)
    """

    def __init__(self, nodes, elements, types, values, viscosity=1.0, alpha=1.0, beta=0.0, field_points=None,
                 title="", controls=None, source="model", **sections):
        self.elements = _indices(elements, "elements")
        rows = len(self.elements)
        self.nodes = _table(nodes, rows, "nodes")
        self.types = _table(types, rows, "types")
        self.values = _table(values, rows, "values")
        self.viscosity = float(viscosity)
        self.alpha = float(alpha)
        self.beta = float(beta)
        points = np.zeros((0, 2)) if field_points is None else np.asarray(field_points, dtype=np.float64)
        if points.size == 0:
            points = points.reshape(0, 2)
        self.field_points = _table(points, len(points), "field_points")
        self.title = str(title)
        self.source = str(source)
        self.controls = None if controls is None else dict(controls)
        known = _core.section_columns()
        self.sections = {}
        for name, table in sections.items():
            if name not in known:
                raise TypeError(f"Model() got an unexpected keyword argument {name!r} (the sections are "
                                f"{', '.join(known)})")
            if table is not None:
                self.sections[name] = _section(name, table, known[name])
        cell = self.sections.get("periodic")
        if cell is not None and len(cell["lx"]) != 1:
            raise Error(f"model: periodic holds one row (lx, ly, gx, gy), found {len(cell['lx'])}")

    @property
    def nelem(self):
        return len(self.elements)

    @property
    def nfield(self):
        return len(self.field_points)

    @property
    def free_bodies(self):
        return self.sections.get("free_bodies")

    @property
    def normal_tangential(self):
        return self.sections.get("normal_tangential")

    @property
    def periodic(self):
        return self.sections.get("periodic")

    @classmethod
    def read(cls, folder="."):
        """The model of FOLDER/input.dat with the controls of
        FOLDER/input.cnd, read and checked as the program reads them."""
        d = _core.read(os.fspath(folder))
        if "error" in d:
            raise Error(d["error"].strip())
        for w in d["warnings"]:
            warn(w, stacklevel=3)
        return cls(d["nodes"], d["elements"], d["types"], d["values"], d["viscosity"], d["alpha"], d["beta"],
                   d["field_points"], d["title"], d["controls"], d["source"], **d["sections"])

    def as_dict(self):
        """The model as the bindings read it (validated again)."""
        known = _core.section_columns()
        return {
            "title": self.title,
            "source": self.source,
            "nodes": _table(self.nodes, self.nelem, "nodes"),
            "elements": _indices(self.elements, "elements"),
            "types": _table(self.types, self.nelem, "types"),
            "values": _table(self.values, self.nelem, "values"),
            "viscosity": float(self.viscosity),
            "alpha": float(self.alpha),
            "beta": float(self.beta),
            "field_points": _table(self.field_points, len(self.field_points), "field_points"),
            "sections": {name: _section(name, t, known[name]) for name, t in self.sections.items()},
        }

    def write(self, folder, **controls):
        """Writes FOLDER/input.cnd (the model's controls, with these
        keywords over them) and FOLDER/input.dat, so that the program (or
        ormavel.run) runs this model: every number in the form that reads
        back to the same double."""
        c = merged_controls(self, controls)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "input.cnd"), "w") as f:
            f.write(f"{c['maxel']} {c['nlevmx']} {c['nexp']} {c['nexpl']} {c['tol']!r}   maxel nlevmx nexp nexpl tol\n")
            f.write(f"{c['maxia']} {c['ncellmx']} {c['nleafmx']} {c['kdim']} {c['nwksz']}"
                    "   maxia ncellmx nleafmx kdim nwksz\n")
            f.write(f"{c['preconditioner']}   preconditioner\n")
            if c["nsteps"] > 0:
                f.write(f"{c['nsteps']} {c['dt']!r} {c['every']}   nsteps dt every\n")
        d = self.as_dict()
        lines = [d["title"].replace("\n", " "),
                 f"{self.nelem} {self.nfield} {d['viscosity']!r}   nelem nfield visc",
                 f"{d['alpha']!r} {d['beta']!r}   alpha beta",
                 "Nodes: label x y"]
        lines += [f"{k} {x!r} {y!r}" for k, (x, y) in enumerate(d["nodes"].tolist(), 1)]
        lines.append("Elements: label node1 node2 typex typey valuex valuey")
        rows = zip(d["elements"].tolist(), d["types"].tolist(), d["values"].tolist())
        lines += [f"{k} {a + 1} {b + 1} {tx!r} {ty!r} {vx!r} {vy!r}" for k, ((a, b), (tx, ty), (vx, vy)) in enumerate(rows, 1)]
        if self.nfield:
            lines.append("Field points: label x y")
            lines += [f"{k} {x!r} {y!r}" for k, (x, y) in enumerate(d["field_points"].tolist(), 1)]
        bodies = d["sections"].get("free_bodies")
        if bodies is not None and len(bodies["element"]):
            lines.append("Free bodies: label element fx fy torque")
            cols = [bodies[c].tolist() for c in ("element", "fx", "fy", "torque")]
            lines += [f"{k} {int(e) + 1} {float(fx)!r} {float(fy)!r} {float(t)!r}"
                      for k, (e, fx, fy, t) in enumerate(zip(*cols), 1)]
        frames = d["sections"].get("normal_tangential")
        if frames is not None and len(frames["first"]):
            lines.append("Normal-tangential: label first last")
            lines += [f"{k} {int(a) + 1} {int(b) + 1}"
                      for k, (a, b) in enumerate(zip(frames["first"].tolist(), frames["last"].tolist()), 1)]
        cell = d["sections"].get("periodic")
        if cell is not None and len(cell["lx"]):
            lines.append("Periodic: Lx Ly gx gy")
            lines.append(" ".join(repr(float(cell[c][0])) for c in ("lx", "ly", "gx", "gy")))
        with open(os.path.join(folder, "input.dat"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def __repr__(self):
        bodies = self.free_bodies
        extra = f", {len(bodies['element'])} free bodies" if bodies is not None else ""
        return f"<ormavel.Model {self.title!r}: {self.nelem} elements, {self.nfield} field points{extra}>"

