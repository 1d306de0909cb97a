"""What a run writes about its free bodies: their rigid motions (the columns
free,u,v,omega of output_bodies.csv) and, when they moved in time (a fourth
group in input.cnd), the time steps of output_summary.json, the trajectory
output_trajectory.csv, one row per free body at every saved step,

    step,time,contour,cx,cy,angle,u,v,omega

(the body's contour, its centroid, the angle it has turned since the start,
counter-clockwise positive, and its velocity and angular velocity; in a
periodic cell the centroid's path in the plane, which the bodies drawn follow
within the cell's window of the summary's periodic block), and the
series output_steps.pvd, a VTK collection that lists output_steps/
step_NNNNNN.vtu with their times. Both hold the same saved steps: step 0,
every `every` steps, and the last."""

import csv
import json
import os
import re
import xml.etree.ElementTree as ET
from dataclasses import dataclass

import numpy as np

TRAJECTORY = "output_trajectory.csv"
SERIES = "output_steps.pvd"
TRAJECTORY_HEADER = "step,time,contour,cx,cy,angle,u,v,omega"


def read_free_motions(run_dir):
    """{first element: (u, v, omega)} of the free bodies in
    output_bodies.csv; empty when the run has none (or the file is not
    there)."""
    path = os.path.join(run_dir, "output_bodies.csv")
    if not os.path.exists(path):
        return {}
    with open(path, newline="", encoding="latin-1") as f:
        rows = list(csv.DictReader(f))
    if not rows or "free" not in rows[0]:
        return {}
    try:
        return {int(r["first_element"]): (float(r["u"]), float(r["v"]), float(r["omega"]))
                for r in rows if float(r["free"]) == 1.0}
    except (KeyError, TypeError, ValueError) as err:
        raise ValueError(f"{path}: a row of a free body is not complete ({err})")


def read_time_steps(run_dir):
    """The "time_steps" object of output_summary.json (steps, solves,
    iterations, end_time), or None."""
    try:
        with open(os.path.join(run_dir, "output_summary.json"), encoding="utf-8") as f:
            steps = json.load(f).get("time_steps")
    except (OSError, ValueError, AttributeError):
        return None
    return steps if isinstance(steps, dict) else None


@dataclass
class Trajectory:
    steps: np.ndarray      # the saved steps, ascending
    times: np.ndarray      # their times
    contours: list         # the free bodies' contour numbers, in the file's order
    rows: dict             # contour -> (len(steps), 6) array: cx, cy, angle, u, v, omega
    # A periodic cell's (lx, ly, x0, y0): its periods (ly 0 along a channel)
    # and the lower left corner of the window the bodies are kept in; or None.
    cell: tuple = None

    def path(self, contour, up_to_step=None):
        """(cx, cy) of a body at the saved steps up to a step (all by
        default); in a periodic cell within its window, broken (NaN) where
        the body comes back in by a period."""
        r = self.rows[contour]
        count = len(self.steps) if up_to_step is None else int(np.searchsorted(self.steps, up_to_step, side="right"))
        x, y = r[:count, 0], r[:count, 1]
        if self.cell is None:
            return x, y
        lx, ly, x0, y0 = self.cell
        x = x - lx * np.floor((x - x0) / lx)
        if ly > 0:
            y = y - ly * np.floor((y - y0) / ly)
        jump = np.flatnonzero((np.abs(np.diff(x)) > 0.5 * lx) | (np.abs(np.diff(y)) > 0.5 * (ly if ly > 0 else np.inf)))
        return np.insert(x, jump + 1, np.nan), np.insert(y, jump + 1, np.nan)


def has_steps(run_dir):
    return os.path.exists(os.path.join(run_dir, TRAJECTORY))


def read_trajectory(run_dir):
    """The trajectory of RUN_DIR, or None when the run did not step in time."""
    path = os.path.join(run_dir, TRAJECTORY)
    if not os.path.exists(path):
        return None
    with open(path, encoding="latin-1") as f:
        header = f.readline().strip()
        if header != TRAJECTORY_HEADER:
            raise ValueError(f"{path}: the first line is \"{header[:60]}\", not {TRAJECTORY_HEADER}")
        try:
            table = np.loadtxt(f, delimiter=",", ndmin=2)
        except ValueError as err:
            raise ValueError(f"{path}: a row is not 9 numbers ({err})")
    if table.shape[0] == 0 or table.shape[1] != 9:
        raise ValueError(f"{path}: no rows of 9 numbers")
    steps, first = np.unique(table[:, 0], return_index=True)
    contours = list(dict.fromkeys(int(c) for c in table[:, 2]))
    rows = {}
    for c in contours:
        mine = table[table[:, 2] == c]
        if len(mine) != len(steps) or np.any(mine[:, 0] != steps):
            raise ValueError(f"{path}: contour {c} has no row at some saved step")
        rows[c] = mine[:, 3:9]
    return Trajectory(steps.astype(np.int64), table[first, 1], contours, rows, periodic_window(run_dir))


def periodic_window(run_dir):
    """(lx, ly, x0, y0) of a periodic run's cell and its bodies' window, or None."""
    try:
        with open(os.path.join(run_dir, "output_summary.json"), encoding="utf-8") as f:
            block = json.load(f).get("periodic")
        (lx, ly), (x0, y0) = block["cell"], block["window"]
        return float(lx), float(ly), float(x0), float(y0)
    except (OSError, ValueError, AttributeError, KeyError, TypeError):
        return None


@dataclass
class SavedStep:
    step: int
    time: float
    path: str


def read_step_series(run_dir):
    """The saved steps listed by output_steps.pvd, in its order, each file
    checked to exist."""
    pvd = os.path.join(run_dir, SERIES)
    if not os.path.exists(pvd):
        raise ValueError(f"{run_dir}: no {SERIES}: the run did not step in time (a fourth group in input.cnd, "
                         "nsteps dt every, moves its free bodies)")
    try:
        root = ET.parse(pvd).getroot()
    except ET.ParseError as err:
        raise ValueError(f"{pvd}: not a complete VTK collection ({err})")
    saved = []
    for d in root.iter("DataSet"):
        name = d.get("file", "")
        found = re.search(r"step_(\d+)\.vtu$", name)
        if found is None or d.get("timestep") is None:
            raise ValueError(f"{pvd}: a data set without a step file and a time: {ET.tostring(d, 'unicode')[:80]}")
        path = os.path.join(run_dir, name)
        if not os.path.exists(path):
            raise ValueError(f"{pvd}: lists {name}, which does not exist")
        saved.append(SavedStep(int(found.group(1)), float(d.get("timestep")), path))
    if not saved:
        raise ValueError(f"{pvd}: lists no steps")
    return saved
