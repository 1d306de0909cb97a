"""The conditions file of the importer (TOML): the physical constants and
method controls as top-level keys, and one table per boundary group with its
boundary conditions. See docs/import.md for the format."""

import math
import sys
import tomllib

import numpy as np

from .errors import fail
from . import expressions
from . import preconditioners
from .model_file import CONTROL_DEFAULTS

REAL_KEYS = {"visc": 1.0, "alpha": 1.0, "beta": None, "tol": None, "grid": None, "max_element_length": None,
             "dt": None}
INT_KEYS = {k for k, v in CONTROL_DEFAULTS.items() if isinstance(v, int)} | {"preconditioner", "nsteps", "every"}
PER_DIRECTION_KEYS = ("velocity_x", "velocity_y", "traction_x", "traction_y")
FRAME_KEYS = ("normal_velocity", "tangential_velocity", "normal_traction", "tangential_traction")
GROUP_KEYS = ("velocity", "traction", "pressure", "angular_velocity", "centre") + PER_DIRECTION_KEYS + \
             ("slip",) + FRAME_KEYS + ("free", "force", "torque")
CONDITION_HELP = ("velocity = [ux, uy], traction = [tx, ty], pressure = p, angular_velocity = w with "
                  "centre = [x, y], or per direction velocity_x / traction_x and velocity_y / traction_y; "
                  "or normal and tangential to the wall: slip = true, or normal_velocity / normal_traction "
                  "and tangential_velocity / tangential_traction")


def _number(path, item, v):
    value = None
    if not isinstance(v, bool) and isinstance(v, (int, float)):
        try:
            value = float(v)
        except OverflowError:       # an integer beyond the range of a double
            pass
    if value is None or not math.isfinite(value):
        fail(path, f"{item} must be a finite number, found {_shown(v)}", "write it as e.g. 1.0")
    return value


def _shown(v):
    """A value as a message shows it: on one line, and cut."""
    text = " ".join(repr(v).split())
    return text if len(text) <= 60 else text[:57] + "..."


def _pair(path, item, v):
    if not isinstance(v, list) or len(v) != 2:
        fail(path, f"{item} must be a pair [x, y], found {_shown(v)}", "write it as e.g. [1.0, 0.0]")
    return _number(path, item, v[0]), _number(path, item, v[1])


class Value:
    """A prescribed value: a number, or an expression of the element
    midpoint (x, y) in a string (expressions.py), read when the file is."""

    def __init__(self, path, item, v):
        self.path, self.item, self.text, self.tree, self.number = path, item, None, None, None
        if isinstance(v, str):
            self.text = v
            try:
                self.tree = expressions.parse(v)
            except expressions.ExpressionError as err:
                fail(path, f"{item} = \"{_cut(v)}\": {err.problem} at character {err.position}", expressions.HELP)
        else:
            self.number = _number(path, item, v)

    def at(self, mid):
        """The values at the midpoints mid (n, 2)."""
        if self.tree is None:
            return np.full(len(mid), self.number)
        values = expressions.evaluate(self.tree, mid[:, 0], mid[:, 1])
        bad = np.flatnonzero(~np.isfinite(values))
        if len(bad):
            x, y = mid[bad[0]]
            fail(self.path, f"{self.item} = \"{_cut(self.text)}\" is not a finite number at the midpoint "
                            f"({x:.6g}, {y:.6g}) of an element ({len(bad)} elements in all)",
                 "keep the expression finite on the group's elements (no log or sqrt of a negative, no division "
                 "by zero)")
        return values


def _cut(text):
    text = " ".join(text.split())
    return text if len(text) <= 80 else text[:77] + "..."


def _value_pair(path, item, v):
    if not isinstance(v, list) or len(v) != 2:
        fail(path, f"{item} must be a pair [x, y], found {_shown(v)}",
             "write it as e.g. [1.0, 0.0] or [\"4*y*(1-y)\", 0]")
    return Value(path, f"{item} x", v[0]), Value(path, f"{item} y", v[1])


class GroupCondition:
    """The conditions of one group: for every element, from its midpoint and
    unit normal, the type codes (1 velocity prescribed, 2 traction) and
    values of both directions, in x and y or, with the keys normal and
    tangential to the wall, in the element's own frame (its normal and its
    direction: the Normal-tangential section of input.dat)."""

    def __init__(self, path, name, table):
        where = f"[{name}]"
        unknown = sorted(set(table) - set(GROUP_KEYS))
        if unknown:
            fail(path, f"{where}: unknown key \"{unknown[0]}\"", f"the keys of a group are {', '.join(GROUP_KEYS)}")
        self.velocity = _value_pair(path, f"{where} velocity", table["velocity"]) if "velocity" in table else None
        self.traction = _value_pair(path, f"{where} traction", table["traction"]) if "traction" in table else None
        self.pressure = Value(path, f"{where} pressure", table["pressure"]) if "pressure" in table else None
        self.omega = None
        if "angular_velocity" in table:
            self.omega = _number(path, f"{where} angular_velocity", table["angular_velocity"])
            if "centre" not in table:
                fail(path, f"{where}: angular_velocity without centre", "add centre = [x, y], the axis of rotation")
            self.centre = _pair(path, f"{where} centre", table["centre"])
        elif "centre" in table:
            fail(path, f"{where}: centre without angular_velocity", "add angular_velocity = w or remove centre")
        self.per_dir = {k: Value(path, f"{where} {k}", table[k]) for k in PER_DIRECTION_KEYS if k in table}
        if "slip" in table and table["slip"] is not True:
            fail(path, f"{where}: slip must be true, found {_shown(table['slip'])}",
                 "write slip = true for a slip wall or a symmetry plane, or leave the key out")
        self.slip = "slip" in table
        self.in_frame = {k: Value(path, f"{where} {k}", table[k]) for k in FRAME_KEYS if k in table}
        self._read_free_body(path, where, table)
        # Which keys set the two components; each must be set once, in one frame.
        whole = [k for k, v in (("velocity", self.velocity), ("traction", self.traction),
                                ("pressure", self.pressure), ("angular_velocity", self.omega)) if v is not None]
        if self.omega is not None and whole == ["velocity", "angular_velocity"]:
            whole = ["angular_velocity"]     # a translation plus a rotation: one rigid motion
        frame_keys = (["slip"] if self.slip else []) + list(self.in_frame)
        if self.free and frame_keys:
            fail(path, f"{where}: a free body's slip velocity is given in x and y, found {', '.join(frame_keys)}",
                 "give it with velocity = [ux, uy] (or nothing, for a passive body)")
        if self.free and not whole and not self.per_dir:
            self.velocity, whole = (Value(path, "", 0.0), Value(path, "", 0.0)), ["velocity"]   # a passive free body
        if frame_keys and (whole or self.per_dir):
            fail(path, f"{where} mixes conditions in x and y ({', '.join(whole + list(self.per_dir))}) with "
                       f"conditions normal and tangential to the wall ({', '.join(frame_keys)})",
                 "give both components in one frame (a pressure p with a tangential condition is "
                 "normal_traction = -p): " + CONDITION_HELP)
        self.framed = bool(frame_keys)
        for d in ("normal", "tangential") if self.framed else ("x", "y"):
            setters = ((["slip"] if self.slip else []) + [k for k in (f"{d}_velocity", f"{d}_traction")
                                                          if k in self.in_frame]) if self.framed else \
                whole + [k for k in (f"velocity_{d}", f"traction_{d}") if k in self.per_dir]
            if len(setters) != 1:
                what = f"{d} component" if self.framed else f"{d} direction"
                problem = (f"{where}: no condition for the {what}" if not setters else
                           f"{where}: the {what} is set twice ({' and '.join(setters)})")
                fail(path, problem, f"give each component one condition: {CONDITION_HELP}")

    def _read_free_body(self, path, where, table):
        """free = true makes every contour of the group a free body, moved by
        the fluid under the external force and torque given (default 0);
        its conditions are then its slip velocity (default 0)."""
        free = table.get("free", False)
        if not isinstance(free, bool):
            fail(path, f"{where} free must be true or false, found {_shown(free)}", "write free = true")
        self.free = free
        self.force = _pair(path, f"{where} force", table["force"]) if "force" in table else (0.0, 0.0)
        self.torque = _number(path, f"{where} torque", table["torque"]) if "torque" in table else 0.0
        if not free and ("force" in table or "torque" in table):
            fail(path, f"{where}: force and torque are the loads of free bodies",
                 "add free = true, or remove them (a fixed body's force is a result, in output_bodies.csv)")
        if free and any(k in table for k in ("traction", "pressure", "traction_x", "traction_y")):
            fail(path, f"{where}: a free body moves rigidly, so its velocity is prescribed in both directions",
                 "give its slip velocity with velocity = [ux, uy] (or nothing, for a passive body)")

    def element_bc(self, mid, normal):
        """(n, 4) array of type x, type y, value x, value y: of the normal
        and the tangential component for a group in its elements' frames
        (self.framed)."""
        n = len(mid)
        bc = np.zeros((n, 4))
        if self.framed:
            if self.slip:    # no flow through the wall, no shear along it
                bc[:] = (1.0, 2.0, 0.0, 0.0)
            for c, col in (("normal", 0), ("tangential", 1)):
                if f"{c}_velocity" in self.in_frame:
                    bc[:, col], bc[:, 2 + col] = 1.0, self.in_frame[f"{c}_velocity"].at(mid)
                if f"{c}_traction" in self.in_frame:
                    bc[:, col], bc[:, 2 + col] = 2.0, self.in_frame[f"{c}_traction"].at(mid)
            return bc
        if self.omega is not None:
            ux = (self.velocity[0].at(mid) if self.velocity else 0.0) - self.omega * (mid[:, 1] - self.centre[1])
            uy = (self.velocity[1].at(mid) if self.velocity else 0.0) + self.omega * (mid[:, 0] - self.centre[0])
            bc[:] = np.column_stack((np.ones(n), np.ones(n), ux, uy))
        elif self.velocity is not None:
            bc[:] = np.column_stack((np.ones(n), np.ones(n), self.velocity[0].at(mid), self.velocity[1].at(mid)))
        elif self.traction is not None:
            bc[:] = np.column_stack((np.full(n, 2.0), np.full(n, 2.0), self.traction[0].at(mid),
                                     self.traction[1].at(mid)))
        elif self.pressure is not None:
            p = self.pressure.at(mid)
            bc[:] = np.column_stack((np.full(n, 2.0), np.full(n, 2.0), -p * normal[:, 0], -p * normal[:, 1]))
        for d, col in (("x", 0), ("y", 1)):
            if f"velocity_{d}" in self.per_dir:
                bc[:, col], bc[:, 2 + col] = 1.0, self.per_dir[f"velocity_{d}"].at(mid)
            if f"traction_{d}" in self.per_dir:
                bc[:, col], bc[:, 2 + col] = 2.0, self.per_dir[f"traction_{d}"].at(mid)
        return bc


def _periodic(path, table):
    """The [periodic] table: cell = [Lx, Ly] (Ly = 0: a channel periodic
    along x) and pressure_gradient = [gx, gy]."""
    unknown = sorted(set(table) - {"cell", "pressure_gradient"})
    if unknown:
        fail(path, f"[periodic]: unknown key \"{unknown[0]}\"", "the keys of [periodic] are cell and pressure_gradient")
    for key in ("cell", "pressure_gradient"):
        if key not in table:
            fail(path, f"[periodic]: no {key}", "give cell = [Lx, Ly] and pressure_gradient = [gx, gy]")
    lx, ly = _pair(path, "[periodic] cell", table["cell"])
    if not lx > 0.0 or ly < 0.0:
        fail(path, f"[periodic] cell = [{lx:g}, {ly:g}]: Lx must be positive and Ly positive or 0",
             "give the cell's sides, Ly = 0 for a channel periodic along x")
    return (lx, ly) + _pair(path, "[periodic] pressure_gradient", table["pressure_gradient"])


class Conditions:
    def __init__(self, path):
        try:
            with open(path, "rb") as f:
                data = tomllib.load(f)
        except OSError as err:
            fail(path, f"cannot be read ({err.strerror})", "give the path of the conditions file (TOML)")
        except tomllib.TOMLDecodeError as err:
            fail(path, f"is not valid TOML ({err})", "see docs/import.md for the format")
        except UnicodeDecodeError as err:
            fail(path, f"is not UTF-8 text (byte {err.start + 1} cannot be read)",
                 "save the file as UTF-8, as TOML requires (plain ASCII is UTF-8)")
        except RecursionError:
            fail(path, "is not a conditions file (its values are nested too deeply)", "see docs/import.md for the format")
        self.path = path
        self.title = None
        self.values = {}
        self.groups = {}
        self.periodic = None      # (Lx, Ly, gx, gy) of a [periodic] table
        for key, v in data.items():
            if key == "periodic" and isinstance(v, dict):
                self.periodic = _periodic(path, v)
            elif isinstance(v, dict):
                self.groups[key] = GroupCondition(path, key, v)
            elif key == "title":
                if not isinstance(v, str):
                    fail(path, "title must be a string", "write it as title = \"...\"")
                if any(ord(c) < 32 or ord(c) == 127 for c in v):
                    fail(path, "title must be one line of text (it holds a line break or another control character)",
                         "write it on one line, without \\n or \\t")
                self.title = v
            elif key in REAL_KEYS:
                self.values[key] = _number(path, key, v)
            elif key in INT_KEYS:
                if isinstance(v, bool) or not isinstance(v, int) or not -2**31 <= v < 2**31:
                    fail(path, f"{key} must be an integer (of 32 bits), found {_shown(v)}",
                         f"write it as e.g. {key} = 10")
                self.values[key] = v
            else:
                fail(path, f"unknown key \"{key}\"", "the top-level keys are title, " +
                     ", ".join(list(REAL_KEYS) + sorted(INT_KEYS)) + "; a group's conditions go in a table "
                     f"[{key}] if \"{key}\" is a group name")
        if not self.values.get("visc", 1.0) >= sys.float_info.min:
            fail(path, f"visc must be a positive normal number, found {_shown(self.values['visc'])}",
                 "give the viscosity, e.g. visc = 1.0")
        # Tractions scale with the viscosity: near the double range they
        # overflow the program's arithmetic (it stops after the solve), so the
        # viscosity is held to the bounds of the coordinates and values.
        if not 1e-150 <= self.values.get("visc", 1.0) <= 1e150:
            fail(path, f"visc must lie between 1e-150 and 1e150, found {_shown(self.values['visc'])}",
                 "use other units for the model")
        if self.values.get("max_element_length", 1.0) <= 0.0:
            fail(path, "max_element_length must be positive", "give the longest element wanted, e.g. 0.01")
        if "preconditioner" in self.values and self.values["preconditioner"] not in preconditioners.NUMBERS:
            fail(path, "preconditioner must be " + ", ".join(map(str, preconditioners.NUMBERS[:-1])) +
                 f" or {preconditioners.NUMBERS[-1]}", preconditioners.choices())
        if self.values.get("alpha", 1.0) == 0.0 and self.values.get("beta") == 0.0:
            fail(path, "alpha and beta must not both be zero (the equation would vanish)",
                 "leave them out (alpha 1, beta 0.1 x the element length)")
        self._check_controls(path)
        self._check_steps(path)

    def _check_steps(self, path):
        """The time steps of free bodies: nsteps, dt and every together, as
        the fourth group of input.cnd."""
        v = self.values
        given = [k for k in ("nsteps", "dt", "every") if k in v]
        if not given:
            return
        if "nsteps" not in v or "dt" not in v:
            fail(path, f"{given[0]} without {'nsteps' if 'nsteps' not in v else 'dt'}",
                 "give nsteps and dt (and every, default 1) to step free bodies in time")
        if v["nsteps"] < 0:
            fail(path, f"nsteps must not be negative, found {v['nsteps']}", "give the number of time steps")
        if v["nsteps"] > 0 and not v["dt"] > 0.0:
            fail(path, f"dt must be positive, found {_shown(v['dt'])}", "give the time step, e.g. dt = 0.01")
        if v.get("every", 1) < 1:
            fail(path, f"every must be at least 1, found {v['every']}", "save every step with every = 1")
        if v["nsteps"] > 0 and v.get("preconditioner", 2) != 2:
            fail(path, "free bodies need the default preconditioner", "leave preconditioner out, or give 2")

    def _check_controls(self, path):
        """The method controls as the program checks them before it starts."""
        v = self.values
        checks = (("maxel", lambda x: x != 0, "maxel must not be 0", "give maxel >= 1, or -1 for a leaf size chosen "
                                                                    "for the model"),
                  ("nlevmx", lambda x: 2 <= x <= 15, "nlevmx must be 2 to 15", "give nlevmx = 15"),
                  ("nexp", lambda x: x <= 100, "nexp must be at most 100",
                   "give nexp = 20, or -1 for an order chosen from tol"),
                  ("nexpl", lambda x: x < 0 or 1 <= x <= 100, "nexpl must be 1 to 100",
                   "give nexpl = 20, or -1 for an order chosen from tol"),
                  ("tol", lambda x: x >= 0.0, "tol must not be negative", "give tol = 1e-6 (0 selects 5.55e-14)"),
                  ("kdim", lambda x: x >= 0, "kdim must not be negative", "give kdim = 30"),
                  ("maxia", lambda x: x >= 44, "maxia must be at least 44", "give maxia = 50"))
        for key, good, problem, fix in checks:
            if key in v and not good(v[key]):
                fail(path, f"{problem}, found {_shown(v[key])}", fix)
