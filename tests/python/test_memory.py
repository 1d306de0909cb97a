"""Repeated solves, stopped ones among them, do not grow the process."""

import numpy as np
import pytest

import ormavel


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


@pytest.mark.filterwarnings("ignore::ormavel.Warning")
def test_repeated_solves_keep_the_resident_memory(cylinder):
    m = ormavel.Model.read(cylinder)
    huge = ormavel.Model(m.nodes, m.elements, m.types, m.values * 1e308, beta=m.beta)
    first = ormavel.solve(m)
    per_solve = sum(v for v in first.summary["memory"].values())
    for _ in range(5):
        ormavel.solve(m)
    start = resident_bytes()
    for _ in range(20):
        r = ormavel.solve(m)
        with pytest.raises(ormavel.Error):
            ormavel.solve(huge)
    grown = resident_bytes() - start
    # One solve's storage left behind each time would be 40 times this.
    assert grown < 4 * per_solve, (grown, per_solve)
    assert np.array_equal(r.traction, first.traction)
