"""The module against the program's own files: the same doubles, on any
number of threads, and ormavel.run writing what the program writes."""

import csv
import filecmp
import json
import os
import signal
import time

import numpy as np
import pytest

import ormavel
from conftest import run_program, two_circles, vtk_arrays


def assert_same_bits(r, folder, nelem):
    """r against the files of the program's run in `folder`: the VTK file's
    and the bodies table's numbers are the shortest forms of the doubles."""
    a = vtk_arrays(folder / "output_model_field.vtu")
    assert np.array_equal(a[("CellData", "velocity")].reshape(-1, 3)[:nelem, :2], r.velocity)
    assert np.array_equal(a[("CellData", "traction")].reshape(-1, 3)[:nelem, :2], r.traction)
    assert np.array_equal(a[("PointData", "velocity")].reshape(-1, 3)[nelem:, :2], r.field_velocity)
    assert np.array_equal(a[("PointData", "pressure")][nelem:], r.field_pressure)
    assert np.array_equal(a[("PointData", "vorticity")][nelem:], r.field_vorticity)
    with open(folder / "output_bodies.csv") as f:
        rows = list(csv.DictReader(f))
    for name, column in r.bodies.items():
        assert [float(row[name]) for row in rows] == column.tolist(), name
    # Everything but the run's own figures; the warnings name the model's
    # source (input.dat, or "model" for arrays).
    def same_parts(s):
        rest = {k: v for k, v in s.items() if k not in ("run", "warnings")}
        return rest, [w.split(":", 1)[1] for w in s["warnings"]]

    assert same_parts(json.load(open(folder / "output_summary.json"))) == same_parts(r.summary)


@pytest.mark.parametrize("threads", [1, 2])
def test_cylinder_example_has_the_bits_of_the_program(cylinder, threads):
    assert run_program(cylinder).returncode == 0
    m = ormavel.Model.read(cylinder)
    assert m.nelem == 750 and m.nfield == 5 and m.controls["ncellmx"] == 296
    ormavel.set_threads(threads)
    r = ormavel.solve(m)
    assert ormavel.threads() == threads and r.summary["run"]["threads"] == threads
    assert_same_bits(r, cylinder, m.nelem)
    assert r.force == pytest.approx((-24.936173366678336, 0.0), rel=3e-4, abs=1e-6)


def test_a_model_written_runs_in_the_program_as_it_solves(tmp_path):
    m = two_circles(80, 40, 1.0, 0.3, lambda p: np.zeros_like(p), lambda p: np.tile([0.0, 1.0], (len(p), 1)),
                    field_points=[[0.0, 0.6], [0.5, 0.0]], title="written")
    m.write(tmp_path, kdim=20, tol=1e-9)
    assert run_program(tmp_path).returncode == 0
    r = ormavel.solve(m, kdim=20, tol=1e-9)
    assert_same_bits(r, tmp_path, m.nelem)
    back = ormavel.Model.read(tmp_path)
    for name in ("nodes", "elements", "types", "values", "field_points"):
        assert np.array_equal(getattr(back, name), getattr(m, name)), name
    assert back.controls["kdim"] == 20 and back.controls["tol"] == 1e-9


def test_run_writes_the_program_files_and_can_run_again(cylinder, tmp_path):
    own = tmp_path / "program"
    os.makedirs(own)
    for name in ("input.cnd", "input.dat"):
        os.link(cylinder / name, own / name)
    assert run_program(own).returncode == 0
    here = os.getcwd()
    for _ in range(2):   # the folder's lock is released at the end of a run
        summary = ormavel.run(cylinder)
        assert os.getcwd() == here
    assert summary["solver"]["converged"]
    for name in ("output_boundary.plt", "output_bodies.csv", "output_model_field.vtu", "output_model_field.plt"):
        assert filecmp.cmp(own / name, cylinder / name, shallow=False), name
    assert not (cylinder / "ormavel.lock").exists()
    # The program's handlers of Ctrl-C are gone with the run: the
    # interpreter's own raises KeyboardInterrupt again.
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(5)


def test_a_periodic_cell_from_arrays_has_the_bits_of_the_program_and_its_permeability(tmp_path):
    # One cylinder of area fraction 0.2 in the unit cell, centred on the
    # cell's corner so that it crosses all four edges: Sangani and Acrivos's
    # F / (mu U) = 51.53 to the discretisation's O(h^2) (0.5 % at 64 elements).
    n, radius = 64, (0.2 / np.pi) ** 0.5
    t = -2 * np.pi * np.arange(n) / n
    r_node = radius / np.cos(np.pi / n)
    nodes = np.column_stack([r_node * np.cos(t), r_node * np.sin(t)]) % 1.0
    elements = np.column_stack([np.arange(n), (np.arange(n) + 1) % n])
    cell = {"lx": [1.0], "ly": [1.0], "gx": [-1.0], "gy": [0.0]}
    m = ormavel.Model(nodes=nodes, elements=elements, types=1.0, values=0.0, field_points=[[0.5, 0.5]], periodic=cell)
    r = ormavel.solve(m, tol=1e-10)
    k = np.array(r.summary["periodic"]["permeability"])
    assert k[0, 0] == pytest.approx(k[1, 1], rel=1e-8) and abs(k[0, 1]) < 1e-8 * k[0, 0]
    assert 1 / k[0, 0] == pytest.approx(51.53, rel=5e-3)
    m.write(tmp_path, tol=1e-10)
    assert run_program(tmp_path).returncode == 0
    assert_same_bits(r, tmp_path, m.nelem)
    assert ormavel.Model.read(tmp_path).periodic == pytest.approx({c: np.array(v) for c, v in cell.items()})
    # The same array settling under the force (0, -1) on each cylinder, the
    # gradient balancing it: it falls at F K / mu in the frame of zero flux.
    falling = {"element": [0], "fx": [0.0], "fy": [-1.0], "torque": [0.0]}
    settling = ormavel.solve(ormavel.Model(nodes=nodes, elements=elements, types=1.0, values=0.0,
                                           periodic=dict(cell, gx=[0.0], gy=[-1.0]), free_bodies=falling), tol=1e-10)
    assert settling.bodies["v"][0] == pytest.approx(-k[0, 0], rel=1e-7)
    with pytest.raises(ormavel.Error, match=r"give the gradient \(gx, gy\) = their sum over the cell's area, \(0, -1\)"):
        ormavel.solve(ormavel.Model(nodes=nodes, elements=elements, types=1.0, values=0.0, periodic=cell,
                                    free_bodies=falling))
    with pytest.raises(ormavel.Error, match="periodic holds one row"):
        ormavel.Model(nodes=nodes, elements=elements, types=1.0, values=0.0,
                      periodic={c: v * 2 for c, v in cell.items()})
