"""The conditions file of the importer (TOML): the physical constants and
method controls as top-level keys, and one table per boundary group with its
boundary conditions. See docs/import.md for the format."""

import math
import tomllib

import numpy as np

from .errors import fail
from . import preconditioners
from .model_file import CONTROL_DEFAULTS

REAL_KEYS = {"visc": 1.0, "alpha": 1.0, "beta": None, "tol": None, "grid": None, "max_element_length": None}
INT_KEYS = {k for k, v in CONTROL_DEFAULTS.items() if isinstance(v, int)} | {"preconditioner"}
GROUP_KEYS = ("velocity", "traction", "pressure", "angular_velocity", "centre",
              "velocity_x", "velocity_y", "traction_x", "traction_y")
CONDITION_HELP = ("velocity = [ux, uy], traction = [tx, ty], pressure = p, angular_velocity = w with "
                  "centre = [x, y], or per direction velocity_x / traction_x and velocity_y / traction_y")


def _number(path, item, v):
    if isinstance(v, bool) or not isinstance(v, (int, float)) or not math.isfinite(v):
        fail(path, f"{item} must be a finite number, found {v!r}", "write it as e.g. 1.0")
    return float(v)


def _pair(path, item, v):
    if not isinstance(v, list) or len(v) != 2:
        fail(path, f"{item} must be a pair [x, y], found {v!r}", "write it as e.g. [1.0, 0.0]")
    return _number(path, item, v[0]), _number(path, item, v[1])


class GroupCondition:
    """The conditions of one group: for every element, from its midpoint and
    unit normal, the type codes (1 velocity prescribed, 2 traction) and
    values of both directions."""

    def __init__(self, path, name, table):
        where = f"[{name}]"
        unknown = sorted(set(table) - set(GROUP_KEYS))
        if unknown:
            fail(path, f"{where}: unknown key \"{unknown[0]}\"", f"the keys of a group are {', '.join(GROUP_KEYS)}")
        self.velocity = _pair(path, f"{where} velocity", table["velocity"]) if "velocity" in table else None
        self.traction = _pair(path, f"{where} traction", table["traction"]) if "traction" in table else None
        self.pressure = _number(path, f"{where} pressure", table["pressure"]) if "pressure" in table else None
        self.omega = None
        if "angular_velocity" in table:
            self.omega = _number(path, f"{where} angular_velocity", table["angular_velocity"])
            if "centre" not in table:
                fail(path, f"{where}: angular_velocity without centre", "add centre = [x, y], the axis of rotation")
            self.centre = _pair(path, f"{where} centre", table["centre"])
        elif "centre" in table:
            fail(path, f"{where}: centre without angular_velocity", "add angular_velocity = w or remove centre")
        self.per_dir = {k: _number(path, f"{where} {k}", table[k]) for k in GROUP_KEYS[5:] if k in table}
        # Which keys set the x and the y direction; each must be set once.
        whole = [k for k, v in (("velocity", self.velocity), ("traction", self.traction),
                                ("pressure", self.pressure), ("angular_velocity", self.omega)) if v is not None]
        if self.omega is not None and whole == ["velocity", "angular_velocity"]:
            whole = ["angular_velocity"]     # a translation plus a rotation: one rigid motion
        for d in "xy":
            setters = whole + [k for k in (f"velocity_{d}", f"traction_{d}") if k in self.per_dir]
            if len(setters) != 1:
                problem = (f"{where}: no condition for the {d} direction" if not setters else
                           f"{where}: the {d} direction is set twice ({' and '.join(setters)})")
                fail(path, problem, f"give each direction one condition: {CONDITION_HELP}")

    def element_bc(self, mid, normal):
        """(n, 4) array of type x, type y, value x, value y."""
        n = len(mid)
        bc = np.zeros((n, 4))
        if self.omega is not None:
            ux = (self.velocity[0] if self.velocity else 0.0) - self.omega * (mid[:, 1] - self.centre[1])
            uy = (self.velocity[1] if self.velocity else 0.0) + self.omega * (mid[:, 0] - self.centre[0])
            bc[:] = np.column_stack((np.ones(n), np.ones(n), ux, uy))
        elif self.velocity is not None:
            bc[:] = (1.0, 1.0, self.velocity[0], self.velocity[1])
        elif self.traction is not None:
            bc[:] = (2.0, 2.0, self.traction[0], self.traction[1])
        elif self.pressure is not None:
            bc[:] = np.column_stack((np.full(n, 2.0), np.full(n, 2.0), -self.pressure * normal[:, 0],
                                     -self.pressure * normal[:, 1]))
        for d, col in (("x", 0), ("y", 1)):
            if f"velocity_{d}" in self.per_dir:
                bc[:, col], bc[:, 2 + col] = 1.0, self.per_dir[f"velocity_{d}"]
            if f"traction_{d}" in self.per_dir:
                bc[:, col], bc[:, 2 + col] = 2.0, self.per_dir[f"traction_{d}"]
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
                self.title = v
            elif key in REAL_KEYS:
                self.values[key] = _number(path, key, v)
            elif key in INT_KEYS:
                if isinstance(v, bool) or not isinstance(v, int):
                    fail(path, f"{key} must be an integer, found {v!r}", f"write it as e.g. {key} = 10")
                self.values[key] = v
            else:
                fail(path, f"unknown key \"{key}\"", "the top-level keys are title, " +
                     ", ".join(list(REAL_KEYS) + sorted(INT_KEYS)) + "; a group's conditions go in a table "
                     f"[{key}] if \"{key}\" is a group name")
        if self.values.get("visc", 1.0) <= 0.0:
            fail(path, "visc must be positive", "give the viscosity, e.g. visc = 1.0")
        if self.values.get("max_element_length", 1.0) <= 0.0:
            fail(path, "max_element_length must be positive", "give the longest element wanted, e.g. 0.01")
        if "preconditioner" in self.values and self.values["preconditioner"] not in preconditioners.NUMBERS:
            fail(path, "preconditioner must be " + ", ".join(map(str, preconditioners.NUMBERS[:-1])) +
                 f" or {preconditioners.NUMBERS[-1]}", preconditioners.choices())
