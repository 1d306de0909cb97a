"""tools/ormavel-import: Gmsh meshes (2.2 and 4.1) and polygon lists to the
program's input files. The imported models are checked for what the program
needs (closed contours numbered one after another, normals out of the fluid,
the groups' conditions), against the generator's own model and run where the
answer is known, and every refused input for its message."""

import json
import math
import os
import unittest

import numpy as np

from support import DATA, ScratchTest, field_velocities, needs_meshio, reported_force
from ormavel_py.lattice import lattice_field_points
from ormavel_py.model_file import read_model

CHANNEL_CONDITIONS = """
title = "Channel with a cylinder"
[wall]
velocity = [0, 0]
[inlet]
traction_x = 1.0
velocity_y = 0.0
[outlet]
traction = [0.0, 0.0]
[cylinder]
angular_velocity = 2.0
centre = [0.8, 0.5]
"""


def winding(model, x, y):
    a, b = model.nodes[model.elements[:, 0]], model.nodes[model.elements[:, 1]]
    ax, ay, bx, by = a[:, 0] - x, a[:, 1] - y, b[:, 0] - x, b[:, 1] - y
    return round(float(np.arctan2(ax * by - ay * bx, ax * bx + ay * by).sum()) / (2 * math.pi))


class ImportedModelTest(ScratchTest):
    def import_model(self, mesh, conditions, *extra):
        cond = self.write("conditions.toml", conditions)
        r = self.run_tool("ormavel-import", mesh, cond, self.path("run"), *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        return read_model(self.path("run")), r

    def assert_closed_contours_with_normals_out_of_the_fluid(self, m):
        # Element k ends where the next element of its contour starts, and
        # every node starts exactly one element.
        self.assertEqual(sorted(m.elements[:, 0]), list(range(len(m.nodes))))
        self.assertEqual(sorted(m.elements[:, 1]), list(range(len(m.nodes))))
        a, b = m.nodes[m.elements[:, 0]], m.nodes[m.elements[:, 1]]
        length = np.hypot(*(b - a).T)
        normal = np.column_stack(((b - a)[:, 1], -(b - a)[:, 0])) / length[:, None]
        mid = 0.5 * (a + b)
        for k in range(len(mid)):
            step = 0.01 * length[k] * normal[k]
            self.assertEqual(winding(m, *(mid[k] - step)), 1, f"element {k + 1}: fluid behind the normal")
            self.assertEqual(winding(m, *(mid[k] + step)), 0, f"element {k + 1}: no fluid ahead of the normal")


@needs_meshio
class GmshImportTest(ImportedModelTest):
    def test_both_formats_give_the_same_model_oriented_with_its_conditions(self):
        models = []
        for version in ("v22", "v41"):
            m, r = self.import_model(os.path.join(DATA, f"channel_cylinder_{version}.msh"), CHANNEL_CONDITIONS)
            self.assertIn("in 2 contours", r.stdout)
            models.append(m)
        m, m41 = models
        np.testing.assert_array_equal(m.nodes, m41.nodes)
        np.testing.assert_array_equal(m.elements, m41.elements)
        np.testing.assert_array_equal(m.bc, m41.bc)
        self.assertEqual(m.title, "Channel with a cylinder")
        self.assert_closed_contours_with_normals_out_of_the_fluid(m)
        mid = 0.5 * (m.nodes[m.elements[:, 0]] + m.nodes[m.elements[:, 1]])
        on_cylinder = np.hypot(mid[:, 0] - 0.8, mid[:, 1] - 0.5) < 0.25
        # The outer boundary comes first, the cylinder after it.
        self.assertFalse(on_cylinder[:-on_cylinder.sum()].any())
        for (x, y), bc in zip(mid, m.bc):
            if abs(x - 0.8) < 0.25 and abs(y - 0.5) < 0.25:     # rotating at 2 about (0.8, 0.5)
                np.testing.assert_allclose(bc, [1, 1, -2 * (y - 0.5), 2 * (x - 0.8)], atol=1e-15)
            elif x == 0.0:
                np.testing.assert_array_equal(bc, [2, 1, 1, 0])
            elif x == 2.0:
                np.testing.assert_array_equal(bc, [2, 2, 0, 0])
            else:
                np.testing.assert_array_equal(bc, [1, 1, 0, 0])
        # beta = 0.1 x the median element length.
        a, b = m.nodes[m.elements[:, 0]], m.nodes[m.elements[:, 1]]
        self.assertAlmostEqual(m.beta, 0.1 * float(np.median(np.hypot(*(b - a).T))), places=15)

    def test_generator_cylinder_as_a_mesh_gives_the_generator_model_and_its_answer(self):
        # The generator's cylinder (600 outer elements, 64 on the body) saved
        # as a Gmsh file: the import must rebuild the same model, lattice
        # included, and the run the same force and field.
        self.generate("cylinder", "64", self.path("gen"), "--grid", "0.25", "--beta", "0", "--nodes-on-circle")
        conditions = ("beta = 0.0\ntol = 1e-8\nnlevmx = 10\n[outer]\nvelocity = [0, 0]\n"
                      "[cylinder]\nvelocity = [1, 0]\n")
        m, _ = self.import_model(os.path.join(DATA, "cylinder64.msh"), conditions, "--grid", "0.25")
        g = read_model(self.path("gen"))
        for name in ("nodes", "elements", "bc", "field_points"):
            np.testing.assert_array_equal(getattr(m, name), getattr(g, name), err_msg=name)
        self.assertEqual((m.visc, m.alpha, m.beta), (g.visc, g.alpha, g.beta))
        self.assertGreater(len(m.field_points), 100)
        self.run_program(self.path("run"))
        self.run_program(self.path("gen"))
        fx, fy = reported_force(self.path("run"))
        gx, gy = reported_force(self.path("gen"))
        self.assertAlmostEqual(fx, gx, delta=1e-9 * abs(gx))
        self.assertAlmostEqual(fy, gy, delta=1e-9 * abs(gx))
        self.assertAlmostEqual(fx, -24.936173366678336, delta=2e-3 * 24.94)
        np.testing.assert_allclose(field_velocities(self.path("run"), len(m.field_points)),
                                   field_velocities(self.path("gen"), len(g.field_points)), atol=1e-7)
        # The capacities are left to the program, which sizes them from its tree.
        with open(self.path("run", "input.cnd")) as f:
            self.assertEqual(f.read().splitlines()[1].split()[:5], ["50", "0", "0", "30", "0"])


class PolygonImportTest(ImportedModelTest):
    def test_json_and_csv_loops_are_turned_and_nested_whatever_their_direction(self):
        # An outer square given clockwise with one group per side, a body
        # given counter-clockwise, and a fluid pocket inside the body (nesting
        # depth 2, must run counter-clockwise) given clockwise.
        outer = [[0, 0], [0, 4], [4, 4], [4, 0]]
        body = [[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]          # closing point repeated
        pocket = [[1.5, 1.5], [1.5, 2.5], [2.5, 2.5], [2.5, 1.5]]
        loops = {"loops": [{"points": outer, "groups": ["left", "top", "right", "bottom"]},
                           {"points": body, "group": "body"}, {"points": pocket, "group": "pocket"}]}
        conditions = ("[left]\npressure = 1.0\n[right]\ntraction = [0, 0]\n[top]\nvelocity = [0, 0]\n"
                      "[bottom]\nvelocity = [0, 0]\n[body]\nvelocity = [0, 0]\n[pocket]\nvelocity = [0, 0]\n")
        m, r = self.import_model(self.write("loops.json", json.dumps(loops)), conditions)
        self.assertIn("in 3 contours: 2 outer boundary (counter-clockwise), 1 bodies", r.stdout)
        self.assert_closed_contours_with_normals_out_of_the_fluid(m)
        with open(self.path("run", "input.dat")) as f:
            from_json = f.read().split("\n", 1)[1]     # all but the title
        rows = ["loop,group,x,y"]
        rows += [f"outer,{g},{x},{y}" for (x, y), g in zip(outer, ["left", "top", "right", "bottom"])]
        rows += [f"b,body,{x},{y}" for x, y in body] + [f"p,pocket,{x},{y}" for x, y in pocket]
        self.import_model(self.write("loops.csv", "\n".join(rows) + "\n"), conditions)
        with open(self.path("run", "input.dat")) as f:
            self.assertEqual(f.read().split("\n", 1)[1], from_json)
        # The side from (0, 0) to (0, 4) is the inlet "left", whichever way it is walked.
        mid = 0.5 * (m.nodes[m.elements[:, 0]] + m.nodes[m.elements[:, 1]])
        np.testing.assert_array_equal(m.bc[np.flatnonzero((mid == [0, 2]).all(axis=1))[0]], [2, 2, 1, 0])

    def test_periodic_table_writes_the_cell_and_bodies_clockwise(self):
        # Two loops, one across the cell's right edge, one inside the other's
        # box: in a periodic cell both are bodies, walked clockwise.
        ring = [[0.9 + 0.2 * math.cos(2 * math.pi * k / 24), 0.5 + 0.2 * math.sin(2 * math.pi * k / 24)]
                for k in range(24)]
        small = [[0.3 + 0.05 * math.cos(2 * math.pi * k / 12), 0.2 + 0.05 * math.sin(2 * math.pi * k / 12)]
                 for k in range(12)]
        loops = [{"points": ring, "group": "body"}, {"points": small, "group": "body"}]
        conditions = "beta = 0\n[periodic]\ncell = [1.0, 1.0]\npressure_gradient = [-1.0, 0.0]\n" \
                     "[body]\nvelocity = [0, 0]\n"
        m, _ = self.import_model(self.write("cell.json", json.dumps(loops)), conditions)
        with open(self.path("run", "input.dat")) as f:
            head, record = f.read().splitlines()[-2:]
        self.assertEqual(head, "Periodic: Lx Ly gx gy")
        self.assertEqual([float(v) for v in record.split()], [1.0, 1.0, -1.0, 0.0])
        a, b = m.nodes[m.elements[:, 0]], m.nodes[m.elements[:, 1]]
        for first, count in ((0, 24), (24, 12)):
            sel = slice(first, first + count)
            area = 0.5 * float(np.sum(a[sel, 0] * b[sel, 1] - b[sel, 0] * a[sel, 1]))
            self.assertLess(area, 0.0)
        self.run_program(self.path("run"))

    def test_long_sides_are_cut_into_equal_elements_keeping_their_groups(self):
        loops = [{"points": [[0, 0], [2, 0], [2, 1], [0, 1]], "groups": ["wall", "outlet", "wall", "inlet"]}]
        conditions = ("max_element_length = 0.3\n[wall]\nvelocity = [0, 0]\n[inlet]\ntraction = [1, 0]\n"
                      "[outlet]\ntraction = [0, 0]\n")
        m, r = self.import_model(self.write("box.json", json.dumps(loops)), conditions, "--grid", "0.25")
        self.assertIn("22 elements (wall 14, outlet 4, inlet 4)", r.stdout)
        self.assert_closed_contours_with_normals_out_of_the_fluid(m)
        a, b = m.nodes[m.elements[:, 0]], m.nodes[m.elements[:, 1]]
        np.testing.assert_allclose(np.sort(np.hypot(*(b - a).T)), [0.25] * 8 + [2 / 7] * 14, rtol=1e-14)
        self.assertGreater(len(m.field_points), 0)

    def test_rotating_inner_circle_gives_couette_flow(self):
        # Fluid between a circle of radius 0.5 turning at omega = 1 and a fixed
        # circle of radius 1: u_theta = A r + B / r, A = -1/3, B = 1/3.
        n = 128
        circle = lambda r: [[r * math.cos(2 * math.pi * k / n), r * math.sin(2 * math.pi * k / n)] for k in range(n)]
        loops = [{"points": circle(1.0), "group": "outer"}, {"points": circle(0.5), "group": "inner"}]
        conditions = "[outer]\nvelocity = [0, 0]\n[inner]\nangular_velocity = 1.0\ncentre = [0, 0]\n"
        m, _ = self.import_model(self.write("couette.json", json.dumps(loops)), conditions, "--grid", "0.1")
        self.run_program(self.path("run"))
        rows = field_velocities(self.path("run"), len(m.field_points))
        self.assertGreater(len(rows), 30)
        for x, y, u, v in rows:
            r2 = x * x + y * y
            g = -1 / 3 + 1 / 3 / r2
            self.assertAlmostEqual(u, -g * y, delta=2e-3)
            self.assertAlmostEqual(v, g * x, delta=2e-3)

    def test_free_bodies_and_their_steps_reach_the_program(self):
        # Two cylinders of the free group "beads" pulled down in a box, one of
        # the fixed group "post": the Free bodies section names one element
        # of each bead with the group's load, the steps go into input.cnd's
        # fourth group, and the program moves the beads by the force given.
        n = 24
        circle = lambda cx, cy, r: [[cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)]
                                    for k in range(n)]
        box = [[-1, -1], [1, -1], [1, 1], [-1, 1]]
        loops = [{"points": box, "group": "box"}, {"points": circle(-0.4, 0.3, 0.1), "group": "beads"},
                 {"points": circle(0.4, 0.3, 0.1), "group": "beads"}, {"points": circle(0, -0.4, 0.1), "group": "post"}]
        conditions = ("max_element_length = 0.05\nnsteps = 3\ndt = 0.01\nevery = 3\n[box]\nvelocity = [0, 0]\n"
                      "[post]\nvelocity = [0, 0]\n[beads]\nfree = true\nforce = [0.0, -1.0]\n")
        m, r = self.import_model(self.write("beads.json", json.dumps(loops)), conditions)
        self.assertIn("2 free bodies", r.stdout)
        with open(self.path("run", "input.dat")) as f:
            text = f.read()
        section = text[text.index("Free bodies: label element fx fy torque\n"):].splitlines()[1:]
        self.assertEqual(len(section), 2)
        for line in section:
            label, element, fx, fy, torque = line.split()
            self.assertEqual((float(fx), float(fy), float(torque)), (0.0, -1.0, 0.0))
            centre = m.nodes[m.elements[int(element) - 1]].mean(axis=0)
            self.assertAlmostEqual(abs(centre[0]), 0.4, delta=0.11)
        with open(self.path("run", "input.cnd")) as f:
            self.assertEqual(f.read().splitlines()[2:], ["2   preconditioner (2 multilevel, 1 two-level, 0 leaf blocks only)",
                                                         "3 1.0000000000000000E-02 3   nsteps dt every"])
        self.run_program(self.path("run"))
        with open(self.path("run", "output_trajectory.csv")) as f:
            rows = [line.split(",") for line in f.read().splitlines()[1:]]
        self.assertEqual([int(row[0]) for row in rows], [0, 0, 3, 3])
        for row in rows:
            self.assertLess(float(row[7]), 0.0)      # both beads sink

    def test_lattice_is_the_generators(self):
        for args in (["cavity", "60"], ["random-channel", "12", "16"]):
            with self.subTest(args[0]):
                self.generate(*args, self.path(args[0]), "--grid", "0.03")
                g = read_model(self.path(args[0]))
                np.testing.assert_array_equal(lattice_field_points(g.nodes, g.elements, 0.03), g.field_points)


SQUARE = [[0, 0], [1, 0], [1, 1], [0, 1]]


class RefusedInputTest(ScratchTest):
    """Every refused input: exit status 1 and one message naming the file,
    the item and the fix."""

    def check(self, mesh, conditions, *expected, status=1):
        cond = self.write("c.toml", conditions)
        r = self.run_tool("ormavel-import", mesh, cond, self.path("out"))
        self.assertEqual(r.returncode, status, r.stdout + r.stderr)
        for text in expected:
            self.assertIn(text, r.stderr)
        return r

    def write_bytes(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def loops(self, name, *loops):
        return self.write(name, json.dumps([{"points": p, "group": g} for p, g in loops]))

    def test_geometry_errors(self):
        wall = "[wall]\nvelocity = [0, 0]\n[body]\nvelocity = [0, 0]\n"
        cases = [
            ("crossing bodies", self.loops("m.json", (SQUARE, "wall"), ([[0.5, 0.5], [1.5, 0.5], [1.5, 0.8]], "body")),
             ["m.json: segments cross or touch", "group \"wall\"", "group \"body\"", "keep clear"]),
            ("body touching the wall", self.loops("t.json", (SQUARE, "wall"), ([[1, 0.5], [0.5, 0.4], [0.5, 0.6]], "body")),
             ["segments cross or touch"]),
            ("loop of two points", self.loops("p.json", (SQUARE, "wall"), ([[0.5, 0.5], [0.6, 0.5]], "body")),
             ["loop 2 has fewer than three distinct points"]),
            ("empty list", self.loops("e.json"), ["holds no boundary segments"]),
            ("csv without header", self.write("m.csv", "1,wall,0,0\n"), ["header loop,group,x,y"]),
            ("unknown extension", self.write("m.stl", ""), ["unknown extension \".stl\""]),
            ("csv not UTF-8", self.write_bytes("l.csv", b"loop,group,x,y\n1,w\xe4ll,0,0\n"),
             ["l.csv: is not UTF-8 text (byte 19 cannot be read)"]),
            ("json not UTF-8", self.write_bytes("l.json", b'[{"group": "w\xe4ll"}]'), ["is not UTF-8 text"]),
            ("beyond the program's coordinates",
             self.loops("f.json", ([[0, 0], [1e200, 0], [0, 1e200]], "wall"), ([[1, 1], [2, 1], [1, 2]], "body")),
             ["a point lies beyond the supported model size, at (1e+200, 0)", "change the length unit"]),
            ("a spike whose sides coincide",
             self.loops("k.json", ([[0, 0], [1, 0], [1e26, 0.5], [1, 1], [0, 1]], "wall"), ([[0.4, 0.4], [0.6, 0.4],
                                                                                         [0.5, 0.6]], "body")),
             ["segments cross or touch near (1, 0)"]),
            ("a long spike's sides coincide",
             self.loops("n.json", ([[0, 0], [1, 0], [1, 1], [0.75, 1e26], [0.5, 1e26], [0.25, 1], [0, 1]], "wall"),
                        ([[0.4, 0.4], [0.6, 0.4], [0.5, 0.6]], "body")),
             ["segments cross or touch near"]),
            ("a side across the whole model",
             self.loops("d.json", ([[0, 0], [1, 0], [1e26, 1e26], [0, 1]], "wall"), ([[0.5, 0.5], [2e25, 0.7],
                                                                                       [0.6, 0.9]], "body")),
             ["segments cross or touch"]),
            ("element too short",
             self.loops("s.json", ([[0, 0], [1e-151, 0], [0, 1e-151]], "wall"), ([[1, 1], [2, 1], [1, 2]], "body")),
             ["element 1 is 1e-151 long, shorter than the supported model size allows"]),
        ]
        for name, mesh, expected in cases:
            with self.subTest(name):
                r = self.check(mesh, wall, *expected)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("ormavel-import: "), r.stderr)

    @needs_meshio
    def test_mesh_errors(self):
        cases = [
            ("open loop", "open_square.msh", ["open_square.msh: the boundary is open at (0, 0)", "close the curve loop"]),
            ("no line elements", "triangle_only.msh", ["holds no line elements", "Physical Curve"]),
        ]
        for name, mesh, expected in cases:
            with self.subTest(name):
                self.check(os.path.join(DATA, mesh), "[wall]\nvelocity = [0, 0]\n", *expected)
        # Files meshio cannot read, including those it answers by ending the
        # process itself: the importer's one line.
        for name, text in (("nonsense", "$MeshFormat\nnonsense\n"), ("header only", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"),
                           ("not a mesh", "garbage")):
            with self.subTest(name):
                r = self.check(self.write("bad.msh", text), "", "bad.msh: is not a Gmsh mesh that can be read")
                self.assertEqual((r.stdout, len(r.stderr.splitlines())), ("", 1), r.stdout + r.stderr)

    def test_condition_errors(self):
        mesh = self.loops("m.json", (SQUARE, "wall"))
        cases = [
            ("group without conditions", "[inlet]\nvelocity = [0, 0]\n",
             ["c.toml: no conditions for the group 'wall'", "add a table [wall]"]),
            ("direction set twice", "[wall]\nvelocity = [0, 0]\ntraction_x = 1\n",
             ["[wall]: the x direction is set twice (velocity and traction_x)"]),
            ("direction not set", "[wall]\nvelocity_x = 0\n", ["[wall]: no condition for the y direction"]),
            ("rotation without centre", "[wall]\nangular_velocity = 1\n", ["angular_velocity without centre"]),
            ("unknown group key", "[wall]\nspeed = 1\n", ["unknown key \"speed\""]),
            ("unknown top-level key", "viscosity = 2\n[wall]\nvelocity = [0, 0]\n", ["unknown key \"viscosity\""]),
            ("not a pair", "[wall]\nvelocity = 0\n", ["[wall] velocity must be a pair"]),
            ("not TOML", "[wall\n", ["is not valid TOML"]),
            ("zero viscosity", "visc = 0\n[wall]\nvelocity = [0, 0]\n", ["visc must be a positive normal number"]),
            ("subnormal viscosity", "visc = 1e-320\n[wall]\nvelocity = [0, 0]\n", ["visc must be a positive normal"]),
            ("viscosity near the double range", "visc = 1e308\n[wall]\nvelocity = [0, 0]\n",
             ["visc must lie between 1e-150 and 1e150, found 1e+308"]),
            ("no such preconditioner", "preconditioner = 3\n[wall]\nvelocity = [0, 0]\n",
             ["preconditioner must be 0, 1 or 2"]),
            ("title of two lines", "title = \"a\\nb\"\n[wall]\nvelocity = [0, 0]\n", ["title must be one line"]),
            ("too many terms", "nexp = 500\n[wall]\nvelocity = [0, 0]\n", ["nexp must be at most 100, found 500"]),
            ("negative tol", "tol = -1.0\n[wall]\nvelocity = [0, 0]\n", ["tol must not be negative"]),
            ("beyond 32 bits", "kdim = 5000000000\n[wall]\nvelocity = [0, 0]\n", ["kdim must be an integer (of 32"]),
            ("integer beyond a double", f"visc = {10 ** 400}\n[wall]\nvelocity = [0, 0]\n",
             ["visc must be a finite number, found 1000000000"]),
            ("velocity beyond the bound", "[wall]\nangular_velocity = 1e200\ncentre = [-1e10, 0]\n",
             ["the conditions of group \"wall\" give element 1 the value 1e+210, outside 1e-150 .. 1e150 in size"]),
            ("elements without bound", "max_element_length = 1e-12\n[wall]\nvelocity = [0, 0]\n",
             ["max_element_length = 1e-12 gives 4e+12 elements over", "more than 4000000",
              "give a longer max_element_length (e.g. 4e-06"]),
            ("value below the bound", "[wall]\nvelocity = [1e-320, 0]\n",
             ["give element 1 the value 1e-320, outside 1e-150 .. 1e150 in size", "(or 0)"]),
            ("load of a fixed group", "[wall]\nvelocity = [0, 0]\nforce = [0, 1]\n",
             ["[wall]: force and torque are the loads of free bodies", "add free = true"]),
            ("free body with a traction", "[wall]\nfree = true\ntraction = [0, 0]\n",
             ["[wall]: a free body moves rigidly"]),
            ("free outer boundary", "[wall]\nfree = true\n",
             ["[wall]: the contour of elements 1-4 is an outer boundary of the fluid, not a body"]),
            ("steps without dt", "nsteps = 5\n[wall]\nvelocity = [0, 0]\n", ["nsteps without dt"]),
            ("steps without free bodies", "nsteps = 5\ndt = 0.1\n[wall]\nvelocity = [0, 0]\n",
             ["nsteps = 5 steps in time, but no group has free = true"]),
            ("lattice without bound", "grid = 1e-300\n[wall]\nvelocity = [0, 0]\n",
             ["a grid spacing of 1e-300 gives more than 1e+300 lattice points", "(e.g. 0.001, about 10^6 points)"]),
            ("periodic without gradient", "[periodic]\ncell = [1, 1]\n[wall]\nvelocity = [0, 0]\n",
             ["[periodic]: no pressure_gradient"]),
            ("periodic cell not positive", "[periodic]\ncell = [0, 1]\npressure_gradient = [-1, 0]\n"
             "[wall]\nvelocity = [0, 0]\n", ["[periodic] cell = [0, 1]: Lx must be positive"]),
        ]
        for name, conditions, expected in cases:
            with self.subTest(name):
                r = self.check(mesh, conditions, *expected)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertFalse(os.path.exists(self.path("out", "input.dat")))
        with self.subTest("conditions not UTF-8"):
            r = self.run_tool("ormavel-import", mesh, self.write_bytes("l.toml", b"title = \"W\xe4nde\"\n"),
                              self.path("out"))
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr, f"ormavel-import: {self.path('l.toml')}: is not UTF-8 text (byte 11 cannot be "
                                       "read); save the file as UTF-8, as TOML requires (plain ASCII is UTF-8)\n")

    def test_files_are_written_under_their_names_never_through_links(self):
        # Links planted in the output folder (a folder shared with others)
        # are replaced; the files they point to stay as they were.
        os.makedirs(self.path("out"))
        victim = self.write("bashrc", "the user's own file\n")
        os.symlink(victim, self.path("out", "input.dat"))
        os.symlink(self.path("created"), self.path("out", "input.cnd"))
        self.check(self.loops("m.json", (SQUARE, "wall")), "[wall]\nvelocity = [0, 0]\n", status=0)
        with open(victim) as f:
            self.assertEqual(f.read(), "the user's own file\n")
        self.assertFalse(os.path.lexists(self.path("created")))
        for name in ("input.dat", "input.cnd"):
            self.assertFalse(os.path.islink(self.path("out", name)), name)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["input.cnd", "input.dat"])
        self.assertEqual(read_model(self.path("out")).elements.shape, (4, 2))

    def test_unused_group_is_a_warning(self):
        r = self.check(self.loops("m.json", (SQUARE, "wall")), "[wall]\nvelocity = [0, 0]\n[lid]\nvelocity = [1, 0]\n",
                       "warning: ", "the group \"lid\" is not in", status=0)
        self.assertTrue(os.path.exists(self.path("out", "input.dat")))
        self.assertIn("4 elements", r.stdout)


if __name__ == "__main__":
    unittest.main()
