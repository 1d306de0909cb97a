"""Stops of the program as ormavel.Error with its message; the process goes
on as before them."""

import os

import numpy as np
import pytest

import ormavel
from conftest import run_program, two_circles


def small_model(**keywords):
    return two_circles(80, 40, 1.0, 0.3, lambda p: np.zeros_like(p), lambda p: np.tile([0.0, 1.0], (len(p), 1)),
                       **keywords)


def program_stop(model, folder, **controls):
    model.write(folder, **controls)
    r = run_program(folder)
    assert r.returncode == 1
    return r.stdout.splitlines()[-1].strip()


@pytest.mark.filterwarnings("ignore::ormavel.Warning")
@pytest.mark.parametrize("controls", [{"kdim": -1}, {"nexp": 101}, {"preconditioner": 5}, {"ncellmx": 3},
                                      {"maxia": 20}, {"nsteps": 2, "dt": 0.1}])
def test_a_stop_is_an_error_with_the_programs_message(tmp_path, controls):
    m = small_model()
    with pytest.raises(ormavel.Error) as e:
        ormavel.solve(m, **controls)
    assert isinstance(e.value, ValueError)
    assert str(e.value) == program_stop(m, tmp_path, **controls)


@pytest.mark.filterwarnings("ignore::ormavel.Warning")
def test_after_a_stop_in_the_solve_the_next_solve_has_the_same_bits():
    m = small_model(field_points=[[0.0, 0.6]])
    before = ormavel.solve(m)
    # Prescribed values beyond double arithmetic: the solve itself fails,
    # after the block, the boundary system and the preconditioner were built.
    huge = ormavel.Model(m.nodes, m.elements, m.types, m.values * 1e308, beta=m.beta)
    with pytest.raises(ormavel.Error, match="not a finite number"):
        ormavel.solve(huge)
    turned = ormavel.Model(m.nodes, m.elements[:, ::-1], m.types, m.values, beta=m.beta)
    with pytest.raises(ormavel.Error, match="runs clockwise and so bounds a body"):
        ormavel.solve(turned)
    after = ormavel.solve(m)
    for name in ("velocity", "traction", "field_velocity", "field_pressure"):
        assert np.array_equal(getattr(before, name), getattr(after, name)), name


@pytest.mark.filterwarnings("ignore::ormavel.Warning")
def test_reading_and_arrays_are_checked(tmp_path):
    with pytest.raises(ormavel.Error, match="input.cnd: cannot open the file"):
        ormavel.Model.read(tmp_path)
    small_model().write(tmp_path)
    lines = open(tmp_path / "input.dat").read().splitlines()
    lines[4] = "1 1.O 0.0"   # the first node record
    open(tmp_path / "input.dat", "w").write("\n".join(lines))
    with pytest.raises(ormavel.Error) as e:
        ormavel.Model.read(tmp_path)
    assert str(e.value) == f'{tmp_path}/input.dat, line 5: x of node 1 must be a real number, found "1.O"'
    m = small_model()
    with pytest.raises(ormavel.Error, match=r"nodes must be an array of shape \(120, 2\)"):
        ormavel.Model(m.nodes[:-1], m.elements, 1.0, 0.0)
    with pytest.raises(ormavel.Error, match="must hold integers"):
        ormavel.Model(m.nodes, m.elements * 1.0, 1.0, 0.0)
    with pytest.raises(ormavel.Error, match="x of node 3 is beyond the supported model size"):
        nodes = m.nodes.copy()
        nodes[2, 0] = np.inf
        ormavel.solve(ormavel.Model(nodes, m.elements, 1.0, 0.0))
    with pytest.raises(ormavel.Error, match="element 7 refers to node 121, outside 1..120"):
        elements = m.elements.copy()
        elements[6, 1] = 120
        ormavel.solve(ormavel.Model(m.nodes, elements, 1.0, 0.0))
    with pytest.raises(ormavel.Error, match="^model: free body 1 names element 121, outside 1..120"):
        ormavel.solve(small_model(free_bodies={"element": [120], "fx": [0.0], "fy": [0.0], "torque": [0.0]}))
    with pytest.raises(TypeError, match="unknown control 'tols'"):
        ormavel.solve(m, tols=1e-6)


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_a_stopped_run_leaves_the_folder_and_the_process_as_they_were(tmp_path):
    m = small_model()
    m.write(tmp_path, kdim=-1)
    expected = program_stop(m, tmp_path / "program", kdim=-1)
    descriptors = open_descriptors()
    here = os.getcwd()
    for _ in range(3):
        with pytest.raises(ormavel.Error) as e:
            ormavel.run(tmp_path)
        assert str(e.value) == expected and os.getcwd() == here
    assert open_descriptors() == descriptors
    left = sorted(os.listdir(tmp_path))
    assert not [f for f in left if f.endswith(".part") or f == "ormavel.lock"], left
    m.write(tmp_path)
    summary = ormavel.run(tmp_path)
    assert summary["solver"]["converged"] and open_descriptors() == descriptors
