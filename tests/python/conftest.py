"""What the tests of the Python module share: the program (ctest passes
ORMAVEL_EXECUTABLE and ORMAVEL_SOURCE_DIR), models of circles made with
numpy, the program run in a scratch folder, and the exact numbers of its
VTK file."""

import os
import re
import shutil
import subprocess

import numpy as np
import pytest

import ormavel

ROOT = os.environ.get("ORMAVEL_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
PROGRAM = os.environ.get("ORMAVEL_EXECUTABLE", os.path.join(ROOT, "build", "ormavel"))


def circle(n, radius, centre=(0.0, 0.0), clockwise=False, first_node=0):
    """n elements on a circle: their nodes on radius R / cos(pi/n), so that
    the midpoints lie on the circle; (nodes, elements, midpoints)."""
    t = 2 * np.pi * np.arange(n) / n
    if clockwise:
        t = -t
    r = radius / np.cos(np.pi / n)
    nodes = np.column_stack([centre[0] + r * np.cos(t), centre[1] + r * np.sin(t)])
    k = np.arange(n)
    elements = np.column_stack([first_node + k, first_node + (k + 1) % n])
    mids = 0.5 * (nodes + np.roll(nodes, -1, axis=0))
    return nodes, elements, mids


def two_circles(n_outer, n_inner, r_outer, r_inner, outer_velocity, inner_velocity, **keywords):
    """The fluid between an outer circle (counter-clockwise, elements first)
    and an inner body (clockwise), all velocities prescribed: each velocity
    a function of the midpoints."""
    no, eo, mo = circle(n_outer, r_outer)
    ni, ei, mi = circle(n_inner, r_inner, clockwise=True, first_node=n_outer)
    values = np.vstack([outer_velocity(mo), inner_velocity(mi)])
    h = 2 * np.pi * r_inner / n_inner
    keywords.setdefault("beta", 0.1 * h)
    return ormavel.Model(nodes=np.vstack([no, ni]), elements=np.vstack([eo, ei]), types=1.0, values=values,
                         **keywords)


def run_program(folder, threads=1):
    """The program in `folder`; its standard output."""
    r = subprocess.run([PROGRAM, str(folder)], capture_output=True, text=True, timeout=300,
                       env=dict(os.environ, OMP_NUM_THREADS=str(threads)))
    return r


def vtk_arrays(path):
    """The arrays of the VTK file by (PointData|CellData, name): the
    shortest forms that read back to the program's doubles."""
    text = open(path).read()
    out = {}
    for section in ("PointData", "CellData"):
        body = text.split(f"<{section}")[1].split(f"</{section}>")[0]
        for m in re.finditer(r'<DataArray[^>]*Name="([^"]+)"[^>]*>(.*?)</DataArray>', body, re.S):
            out[(section, m.group(1))] = np.array(m.group(2).split(), dtype=float)
    return out


@pytest.fixture
def cylinder(tmp_path):
    """examples/cylinder copied to a scratch folder."""
    folder = tmp_path / "cylinder"
    shutil.copytree(os.path.join(ROOT, "examples", "cylinder"), folder)
    return folder


@pytest.fixture(autouse=True)
def one_thread():
    ormavel.set_threads(1)
    yield
    ormavel.set_threads(1)
