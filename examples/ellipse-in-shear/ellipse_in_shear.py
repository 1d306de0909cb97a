#!/usr/bin/python3
"""Writes input.cnd and input.dat of a free ellipse in simple shear: the box
-1 <= x, y <= 1 whose sides move with the velocity u = (y, 0) (shear rate
1), a torque-free ellipse of semi-axes a and b at its centre, its major axis
along the flow, stepped in time over half of Jeffery's period
T = 2 pi (a^2 + b^2) / (a b), and field points on a lattice.

usage: ellipse_in_shear.py [DIR] [--a A] [--b B] [--phi PHI] [--elements M] [--walls N] [--steps S] [--every E] [--grid H]

DIR defaults to the folder of this script."""

import argparse
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "tools"))

from ormavel_py.lattice import lattice_field_points  # noqa: E402


def box(n):
    """The square's corners and n nodes per side, counter-clockwise from (-1, -1)."""
    s = -1.0 + 2.0 * np.arange(n) / n
    return np.concatenate([np.column_stack((s, -np.ones(n))), np.column_stack((np.ones(n), s)),
                           np.column_stack((-s, np.ones(n))), np.column_stack((-np.ones(n), -s))])


def ellipse(a, b, phi, m):
    """m nodes, clockwise, its major axis at the angle phi to the x axis,
    placed so that the midpoints of the chords lie close to the curve (the
    nodes pushed out by 1 / cos(pi / m))."""
    th = -2.0 * math.pi * np.arange(m) / m
    c = 1.0 / math.cos(math.pi / m)
    x, y = a * c * np.cos(th), b * c * np.sin(th)
    return np.column_stack((x * math.cos(phi) - y * math.sin(phi), x * math.sin(phi) + y * math.cos(phi)))


def loop(first, count):
    """Elements joining nodes first .. first + count - 1 in a closed chain (0-based)."""
    k = np.arange(count)
    return np.column_stack((first + k, first + (k + 1) % count))


def model_text(title, nodes, elements, bc, beta, field_points, free_element):
    """input.dat, every real in the shortest form that reads back exactly."""
    out = [title[:78], f"{len(elements)} {len(field_points)} 1.0   nelem nfield visc", f"1.0 {beta!r}   alpha beta",
           "Nodes: label x y"]
    out += [f"{i} {x!r} {y!r}" for i, (x, y) in enumerate(nodes.tolist(), 1)]
    out.append("Elements: label node1 node2 typex typey valuex valuey")
    out += [f"{e} {a + 1} {b + 1} 1 1 {vx!r} {vy!r}"
            for e, ((a, b), (vx, vy)) in enumerate(zip(elements.tolist(), bc.tolist()), 1)]
    if len(field_points):
        out.append("Field points: label x y")
        out += [f"{j} {x!r} {y!r}" for j, (x, y) in enumerate(field_points.tolist(), 1)]
    out += ["Free bodies: label element fx fy torque", f"1 {free_element} 0 0 0"]
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.realpath(__file__))
    p = argparse.ArgumentParser(description="Writes the model of a free ellipse in simple shear.")
    p.add_argument("dir", nargs="?", default=here)
    p.add_argument("--a", type=float, default=0.15)
    p.add_argument("--b", type=float, default=0.075)
    p.add_argument("--phi", type=float, default=0.0, help="angle of the major axis at the start (radians)")
    p.add_argument("--elements", type=int, default=96, help="elements on the ellipse")
    p.add_argument("--walls", type=int, default=80, help="elements per side of the box")
    p.add_argument("--steps", type=int, default=100, help="time steps over half a Jeffery period")
    p.add_argument("--every", type=int, default=2, help="steps between saved steps")
    p.add_argument("--grid", type=float, default=0.025, help="spacing of the lattice of field points (0: none)")
    args = p.parse_args()
    a, b, m, n = args.a, args.b, args.elements, args.walls

    walls, body = box(n), ellipse(a, b, args.phi, m)
    title = f"Free ellipse a={a:g}, b={b:g} in the shear u=(y,0) of a box, T/2 of Jeffery"
    nodes = np.concatenate((walls, body))
    elements = np.concatenate((loop(0, 4 * n), loop(4 * n, m)))
    # The walls move with u = (y, 0) at the element midpoints; the ellipse's
    # elements carry no slip velocity (it moves as a rigid body).
    mid = 0.5 * (nodes[elements[:, 0]] + nodes[elements[:, 1]])
    bc = np.column_stack((mid[:, 1], np.zeros(len(mid))))
    bc[4 * n:] = 0.0
    lengths = np.hypot(*(nodes[elements[4 * n:, 1]] - nodes[elements[4 * n:, 0]]).T)
    beta = 0.1 * float(np.median(lengths))
    # Lattice points rounded to 10 decimals (a shorter file, the same lattice).
    field_points = (np.round(lattice_field_points(nodes, elements, args.grid), 10) if args.grid > 0.0
                    else np.zeros((0, 2)))

    half_period = math.pi * (a * a + b * b) / (a * b)
    dt = half_period / args.steps
    os.makedirs(args.dir, exist_ok=True)
    with open(os.path.join(args.dir, "input.dat"), "w") as f:
        f.write(model_text(title, nodes, elements, bc, beta, field_points, 4 * n + 1))
    with open(os.path.join(args.dir, "input.cnd"), "w") as f:
        f.write("-1 15 -1 -1 1e-8   maxel nlevmx nexp nexpl tol\n")
        f.write("50 0 0 30 0   maxia ncellmx nleafmx kdim nwksz\n")
        f.write("2   preconditioner (multilevel, the default; free bodies need it)\n")
        f.write(f"{args.steps} {dt!r} {args.every}   nsteps dt every (T/2 = {half_period!r})\n")
    print(f"written: {args.dir}/input.cnd, input.dat: {len(elements)} elements "
          f"({4 * n} on the walls, {m} on the ellipse), {len(field_points)} field points; "
          f"{args.steps} steps of dt = {dt:.6g} to T/2 = {half_period:.6g}")


if __name__ == "__main__":
    main()
