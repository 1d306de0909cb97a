"""The controls of input.cnd by their names, and how a call's keywords go
over a model's."""

from . import _core
from .errors import Error


def default_controls():
    """The controls of a model made from arrays: maxel 10, nlevmx 15, nexp
    and nexpl 20, tol 1e-8, maxia 50, kdim 30, the capacities 0 (sized by
    the program), preconditioner 2, nsteps 0."""
    return _core.default_controls()


def merged_controls(model, keywords):
    """The model's controls (its folder's input.cnd, or the defaults) with
    the keywords over them; nexp given alone sets nexpl too."""
    defaults = _core.default_controls()
    c = dict(defaults if model.controls is None else model.controls)
    for name, value in keywords.items():
        if name not in defaults:
            raise TypeError(f"unknown control {name!r}; the controls are {', '.join(defaults)}")
        kind = type(defaults[name])
        if kind is int and (isinstance(value, bool) or int(value) != value):
            raise Error(f"{name} must be an integer, found {value!r}")
        c[name] = kind(value)
    if "nexp" in keywords and "nexpl" not in keywords:
        c["nexpl"] = c["nexp"]
    return c
