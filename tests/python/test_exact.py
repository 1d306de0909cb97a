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


def test_free_cylinder_in_shear_turns_at_half_the_shear_rate_and_steps_in_time(tmp_path):
    # A free cylinder at the centre of a circle whose wall moves with the
    # simple shear u = (g y, 0): the rigid rotation at -g/2 carries the body
    # with it and the strain turns it not at all, whatever the confinement.
    g = 2.0
    m = two_circles(120, 60, 1.0, 0.25, lambda p: np.column_stack([g * p[:, 1], 0 * p[:, 1]]),
                    lambda p: np.zeros_like(p), free_bodies={"element": [120], "fx": [0.0], "fy": [0.0],
                                                             "torque": [0.0]})
    assert m.free_bodies["element"].tolist() == [120]
    m.write(tmp_path)
    assert ormavel.Model.read(tmp_path).free_bodies["element"].tolist() == [120]
    r = ormavel.solve(m)
    free = r.bodies["free"] == 1
    assert list(r.bodies["contour"][free]) == [2]
    assert r.bodies["omega"][free][0] == pytest.approx(-g / 2, rel=2e-3)
    assert abs(r.bodies["u"][free][0]) < 1e-8 and abs(r.bodies["v"][free][0]) < 1e-8
    # The body moves rigidly: every element of it at U + Omega x (x - c).
    mids = 0.5 * (m.nodes[m.elements[120:, 0]] + m.nodes[m.elements[120:, 1]])
    omega = r.bodies["omega"][1]
    assert np.allclose(r.velocity[120:], omega * np.column_stack([-mids[:, 1], mids[:, 0]]), atol=1e-10)

    t = ormavel.step(m, nsteps=4, dt=0.25, every=2)
    assert list(t.step) == [0, 2, 4] and list(t.contour) == [2]
    assert t.time.tolist() == [0.0, 0.5, 1.0]
    assert t.angle.shape == (3, 1)
    assert t.angle[:, 0] == pytest.approx(-g / 2 * t.time, rel=2e-3, abs=1e-12)
    assert np.abs(t.cx).max() < 1e-8 and np.abs(t.cy).max() < 1e-8
    # The last step's solve, on the turned body.
    assert t.result.trajectory is t and t.result.nodes.shape == (180, 2)
    assert t.result.bodies["omega"][1] == pytest.approx(-g / 2, rel=2e-3)


def test_slip_outer_circle_turns_with_the_inner_one_as_a_rigid_body(tmp_path):
    # The outer circle slips (normal velocity 0, no shear, in its frame): the
    # fluid turns rigidly with the inner circle, u = OMEGA (-y, x), of
    # vorticity 2 OMEGA, and no torque acts on either circle. The polygon
    # slips along its straight sides, not along the circle: errors of
    # O(h^2), 3e-4 in the velocity and 2e-3 in the vorticity here, and a
    # torque of 5e-3 (the no-slip Couette flow's is 8.4).
    points = np.array([[0.0, 0.6], [0.55, 0.3], [-0.4, -0.6]])
    m = two_circles(160, 120, R2, R1, lambda p: np.zeros_like(p),
                    lambda p: OMEGA * np.column_stack([-p[:, 1], p[:, 0]]), viscosity=MU, field_points=points,
                    normal_tangential={"first": [0], "last": [159]})
    m.types[:160] = [1.0, 2.0]
    r = ormavel.solve(m, tol=1e-10)
    assert r.converged
    assert np.allclose(r.field_velocity, OMEGA * np.column_stack([-points[:, 1], points[:, 0]]), atol=1e-3)
    assert np.allclose(r.field_vorticity, 2 * OMEGA, atol=5e-3)
    assert np.abs(r.bodies["torque"]).max() < 2e-2
    # Written out and read back, the section is the same.
    m.write(tmp_path)
    back = ormavel.Model.read(tmp_path)
    assert back.normal_tangential["first"].tolist() == [0] and back.normal_tangential["last"].tolist() == [159]
    assert np.array_equal(ormavel.solve(back, tol=1e-10).field_vorticity, r.field_vorticity)
