"""ormavel: two-dimensional Stokes flow by the program's fast multipole
boundary element method, from Python.

    import ormavel
    m = ormavel.Model.read("examples/cylinder")     # or ormavel.Model(nodes=..., elements=..., ...)
    r = ormavel.solve(m, tol=1e-8)
    r.velocity, r.traction, r.field_velocity, r.field_pressure, r.bodies
    ormavel.run("mymodel")                          # the program in a folder, files included

docs/python.md describes the arrays and their conventions."""

from .controls import default_controls
from .errors import Error, Warning
from .model import Model
from .results import Result, Trajectory
from .run import run, set_threads, solve, step, threads

__all__ = ["Error", "Model", "Result", "Trajectory", "Warning", "default_controls", "run", "set_threads", "solve",
           "step", "threads"]

Error.__module__ = Warning.__module__ = __name__
