"""Solving a model in this process, stepping its free bodies, and running
the program in a folder."""

import json
import os

from . import _core
from .controls import merged_controls
from .errors import Error, warn
from .results import Result, Trajectory


def _solve(model, controls, stacklevel):
    d = _core.solve(model.as_dict(), merged_controls(model, controls))
    for w in d["warnings"]:
        warn(w, stacklevel + 1)
    if d["error"] is not None:
        e = Error(d["error"].strip())
        e.trajectory = None if d["trajectory"] is None else Trajectory(d["trajectory"])
        raise e
    return Result(d)


def solve(model, **controls):
    """Solves the model as the program would in its folder, in this
    process, and returns the Result; nothing is written. The keywords are
    the controls of input.cnd (maxel, nlevmx, nexp, nexpl, tol, maxia,
    ncellmx, nleafmx, kdim, nwksz, preconditioner, nsteps, dt, every) over
    the model's own. A stop of the program raises ormavel.Error, its
    warnings are ormavel.Warning."""
    return _solve(model, controls, 2)


def step(model, nsteps, dt, every=1, **controls):
    """Moves the model's free bodies through nsteps steps of length dt (the
    fourth group of input.cnd), saving every `every` steps and the last,
    and returns the Trajectory; its `result` is the solve of the last step.
    A stop (bodies that touch) raises ormavel.Error with the trajectory up
    to it as its `trajectory`."""
    result = _solve(model, dict(controls, nsteps=nsteps, dt=dt, every=every), 2)
    return result.trajectory


def run(folder="."):
    """Runs the program in FOLDER, its files included, as `ormavel FOLDER`
    does (the working directory is FOLDER meanwhile), and returns its
    output_summary.json as a dictionary. A stop raises ormavel.Error; the
    warnings, which the program writes to standard error, are also
    ormavel.Warning."""
    folder = os.fspath(folder)
    line = _core.run(folder)
    if line is not None:
        raise Error(line.strip())
    with open(os.path.join(folder, "output_summary.json")) as f:
        summary = json.load(f)
    for w in summary["warnings"]:
        warn(w, 2)
    return summary


def threads():
    """The number of threads a solve uses."""
    return _core.threads()


def set_threads(n):
    """Sets the number of threads of the solves to come (0: as
    OMP_NUM_THREADS). The results are the same bits on any number."""
    _core.set_threads(int(n))
