"""Models made from arrays against flows known in closed form."""

import numpy as np
import pytest

import ormavel
from conftest import two_circles

R1, R2, OMEGA, MU = 0.5, 1.0, 1.0, 2.0


def couette_velocity(x, y):
    """Circular Couette flow: the inner circle turning at OMEGA, the outer at
    rest: u_theta = A r + B / r."""
    r2 = x * x + y * y
    a = -OMEGA * R1**2 / (R2**2 - R1**2)
    b = OMEGA * R1**2 * R2**2 / (R2**2 - R1**2)
    s = a + b / r2
    return np.column_stack([-s * y, s * x])


def test_couette_from_arrays_gives_the_exact_torque_and_velocities():
    radii = np.linspace(0.6, 0.9, 4)
    points = np.column_stack([radii * np.cos(1.0), radii * np.sin(1.0)])
    m = two_circles(200, 200, R2, R1, lambda p: np.zeros_like(p),
                    lambda p: OMEGA * np.column_stack([-p[:, 1], p[:, 0]]), viscosity=MU, field_points=points,
                    title="Couette")
    with pytest.warns(ormavel.Warning, match="600 elements or fewer"):
        r = ormavel.solve(m, tol=1e-10)
    assert r.converged and r.iterations > 0
    torque = 4 * np.pi * MU * OMEGA * R1**2 * R2**2 / (R2**2 - R1**2)
    # The fluid turns the outer circle with the inner one and holds the
    # inner one back; the two torques balance.
    assert r.bodies["torque"][1] == pytest.approx(-torque, rel=1e-4)
    assert r.bodies["torque"][0] == pytest.approx(torque, rel=1e-4)
    assert list(r.bodies["contour"]) == [1, 2] and list(r.bodies["first_element"]) == [1, 201]
    assert np.allclose(r.field_velocity, couette_velocity(points[:, 0], points[:, 1]), atol=1e-4)
    assert r.field_inside.all()
    # Velocities are prescribed everywhere: recovery gives them back.
    assert np.array_equal(r.velocity, m.values)
    assert r.velocity.shape == r.traction.shape == (400, 2)


def test_free_cylinder_in_shear_turns_at_half_the_shear_rate_and_steps_in_time():
    # A free cylinder at the centre of a circle whose wall moves with the
    # simple shear u = (g y, 0): the rigid rotation at -g/2 carries the body
    # with it and the strain turns it not at all, whatever the confinement.
    g = 2.0
    m = two_circles(120, 60, 1.0, 0.25, lambda p: np.column_stack([g * p[:, 1], 0 * p[:, 1]]),
                    lambda p: np.zeros_like(p), free_bodies={"element": [120], "fx": [0.0], "fy": [0.0],
                                                             "torque": [0.0]})
    assert m.free_bodies["element"].tolist() == [120]
    with pytest.warns(ormavel.Warning):
        r = ormavel.solve(m)
    free = r.bodies["free"] == 1
    assert list(r.bodies["contour"][free]) == [2]
    assert r.bodies["omega"][free][0] == pytest.approx(-g / 2, rel=2e-3)
    assert abs(r.bodies["u"][free][0]) < 1e-8 and abs(r.bodies["v"][free][0]) < 1e-8
    # The body moves rigidly: every element of it at U + Omega x (x - c).
    mids = 0.5 * (m.nodes[m.elements[120:, 0]] + m.nodes[m.elements[120:, 1]])
    omega = r.bodies["omega"][1]
    assert np.allclose(r.velocity[120:], omega * np.column_stack([-mids[:, 1], mids[:, 0]]), atol=1e-10)

    with pytest.warns(ormavel.Warning):
        t = ormavel.step(m, nsteps=4, dt=0.25, every=2)
    assert list(t.step) == [0, 2, 4] and list(t.contour) == [2]
    assert t.time.tolist() == [0.0, 0.5, 1.0]
    assert t.angle.shape == (3, 1)
    assert t.angle[:, 0] == pytest.approx(-g / 2 * t.time, rel=2e-3, abs=1e-12)
    assert np.abs(t.cx).max() < 1e-8 and np.abs(t.cy).max() < 1e-8
    # The last step's solve, on the turned body.
    assert t.result.trajectory is t and t.result.nodes.shape == (180, 2)
    assert t.result.bodies["omega"][1] == pytest.approx(-g / 2, rel=2e-3)
