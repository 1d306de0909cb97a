"""The result files of a finished run: the element table, the field-point
velocities, the reported force, the per-body table of newer versions of the
program (output_bodies.csv), the pressure array of the VTK file and how the
solve went (output_summary.json). Tables with three-digit exponents
(0.26288272+119) read as the program means them (numbers.py)."""

import csv
import json
import os
import xml.etree.ElementTree as ET

import numpy as np

from .numbers import real, table_real


def check_results_complete(run_dir):
    """Raises ValueError when the folder's result files are being replaced:
    the program's commit file is there while they take their names (or after
    a run was killed doing so, until the next run completes the change)."""
    if os.path.lexists(os.path.join(run_dir, "ormavel.commit")):
        raise ValueError(f"{run_dir}: the result files are being replaced (ormavel.commit): wait until the run has "
                         "ended; if none is running, run the program there again, which completes the change first")


def read_solver_summary(run_dir):
    """The "solver" object of output_summary.json (iterations, final
    residual, tolerance, error indicator, converged), or None."""
    try:
        with open(os.path.join(run_dir, "output_summary.json"), encoding="utf-8") as f:
            solver = json.load(f).get("solver")
    except (OSError, ValueError, AttributeError):
        return None
    return solver if isinstance(solver, dict) else None


def read_boundary_table(run_dir):
    """(ux, uy, tx, ty) per element from output_boundary.plt."""
    check_results_complete(run_dir)
    rows = []
    with open(os.path.join(run_dir, "output_boundary.plt"), encoding="latin-1") as f:
        for line in f:
            if line.strip():
                rows.append([table_real(line[7 + 16 * k: 23 + 16 * k]) for k in range(4)])
    return np.array(rows, dtype=np.float64).reshape(-1, 4)


def read_field_points(run_dir, nfield):
    """(x, y, u, v) per field point: the last nfield lines of the Tecplot file."""
    if nfield <= 0:
        return np.zeros((0, 4))
    with open(os.path.join(run_dir, "output_model_field.plt"), encoding="latin-1") as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    rows = [[table_real(line[1 + 20 * k: 21 + 20 * k]) for k in range(4)] for line in lines[-nfield:]]
    return np.array(rows, dtype=np.float64).reshape(-1, 4)


def read_force(run_dir):
    """The two numbers of the line after " Total force acting on the body is:"."""
    with open(os.path.join(run_dir, "output.dat"), encoding="latin-1") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.strip() == "Total force acting on the body is:" and i + 1 < len(lines):
            values = lines[i + 1].split()
            if len(values) == 2:
                return real(values[0]), real(values[1])
    return None


def read_bodies_csv(run_dir):
    """{first element: (fx, fy)} from output_bodies.csv, or None when the
    program that made the run does not write it."""
    path = os.path.join(run_dir, "output_bodies.csv")
    if not os.path.exists(path):
        return None
    with open(path, newline="") as f:
        return {int(r["first_element"]): (float(r["fx"]), float(r["fy"])) for r in csv.DictReader(f)}


def read_vtu_point_array(run_dir, name):
    """A point array of output_model_field.vtu (ASCII XML) as a flat array,
    or a text saying why there is none."""
    path = os.path.join(run_dir, "output_model_field.vtu")
    if not os.path.exists(path):
        return None, f"{path} does not exist"
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as err:
        return None, f"{path} cannot be read ({err})"
    for array in root.iter("DataArray"):
        if array.get("Name") == name and array.get("format", "ascii") == "ascii":
            return np.array(array.text.split(), dtype=np.float64), None
    return None, f"{path} holds no point array \"{name}\" (the program that made this run does not write it)"
