#!/usr/bin/python3
"""The drag of a cylinder held fixed on the axis of a channel, against its
confinement: the radius a over the half-width H of the channel, from 0.05 to
0.8, with the Python module alone (the geometry made with numpy).

The channel -5H <= x <= 5H, -H <= y <= H carries plane Poiseuille flow of
centre-line speed U, prescribed on its inlet and outlet, its walls at rest;
600 elements of one length on it (so the cylinder's elements, 601 on, are
the body of the report's force line) and as many on the cylinder as make
its elements that long too. The drag F is shown as F / (mu U): it grows
without bound as the gaps between the cylinder and the walls close. For
small a/H it follows Faxen's series for a cylinder midway between two
walls in Poiseuille flow,
    F / (mu U) = 4 pi / (ln(H/a) - 0.9157 + 1.7244 k^2 - 1.7302 k^4 + ...),  k = a/H.

    PYTHONPATH=build/python examples/python/confinement_sweep.py [PICTURE.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ormavel  # noqa: E402

H, L, U, MU = 1.0, 5.0, 1.0, 1.0


def polyline(corners, counts):
    """The nodes of a closed polygon through `corners`, counts[k] elements
    on its side k."""
    nodes = []
    for k, n in enumerate(counts):
        a, b = np.asarray(corners[k]), np.asarray(corners[(k + 1) % len(corners)])
        t = np.arange(n)[:, None] / n
        nodes.append(a + t * (b - a))
    return np.vstack(nodes)


def channel_with_cylinder(a):
    # The outer boundary counter-clockwise: bottom wall, outlet, top wall,
    # inlet; 250 + 50 + 250 + 50 elements of length 0.04 H.
    outer = polyline([(-L, -H), (L, -H), (L, H), (-L, H)], [250, 50, 250, 50])
    mids = 0.5 * (outer + np.roll(outer, -1, axis=0))
    values = np.zeros_like(mids)
    ends = np.abs(np.abs(mids[:, 0]) - L) < 1e-12
    values[ends, 0] = U * (1 - (mids[ends, 1] / H) ** 2)
    # The cylinder clockwise, its midpoints on the circle.
    n = max(48, int(round(2 * np.pi * a / 0.04)))
    t = -2 * np.pi * np.arange(n) / n
    body = (a / np.cos(np.pi / n)) * np.column_stack([np.cos(t), np.sin(t)])
    nodes = np.vstack([outer, body])
    k = np.arange(len(outer))
    j = np.arange(n)
    elements = np.vstack([np.column_stack([k, (k + 1) % len(outer)]),
                          len(outer) + np.column_stack([j, (j + 1) % n])])
    return ormavel.Model(nodes=nodes, elements=elements, types=1.0,
                         values=np.vstack([values, np.zeros((n, 2))]), viscosity=MU, alpha=1.0,
                         beta=0.004, title=f"cylinder a/H = {a:g} in a channel")


ratios = np.array([0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8])
drag = []
for a in ratios:
    r = ormavel.solve(channel_with_cylinder(a * H), tol=1e-8)
    fx, _ = r.force   # the fluid's force on elements 601 on: the cylinder
    drag.append(fx / (MU * U))
    print(f"a/H = {a:4.2f}: F/(mu U) = {drag[-1]:10.4f}, {r.iterations} iterations")

k = np.linspace(0.03, 0.4, 100)
faxen = 4 * np.pi / (np.log(1 / k) - 0.9157 + 1.7244 * k**2 - 1.7302 * k**4)
plt.figure(figsize=(6, 4))
plt.semilogy(ratios, drag, "o-", label="ormavel")
plt.semilogy(k, faxen, "--", label="Faxen's series (small a/H)")
plt.legend()
plt.xlabel("confinement a / H")
plt.ylabel("drag F / (\u03bc U)")
plt.title("A cylinder on the axis of a channel in Poiseuille flow")
plt.grid(True, which="both", alpha=0.3)
out = sys.argv[1] if len(sys.argv) > 1 else "confinement_sweep.png"
plt.tight_layout()
plt.savefig(out, dpi=120)
print(f"written: {out}")
