"""The importer's conditions normal and tangential to the wall and its values
as expressions of the element midpoint: the files they write, the flows they
give against exact answers (a parabolic inflow by expression and its
pressure drop 12 mu U L / H^2, a symmetry plane), and the expressions
refused, none of which runs anything."""

import json
import os

import numpy as np

from support import ScratchTest
from ormavel_py import expressions
from ormavel_py.model_file import read_model
from ormavel_py.results import read_vtu_point_array


def channel(length, height, n_long, n_short):
    """The channel [0, length] x [0, height] as one loop, counter-clockwise
    from (0, 0), cut into n_long elements along each wall and n_short across
    each end: bottom, outlet, top, inlet."""
    pts, groups = [], []
    for k in range(n_long):
        pts.append([length * k / n_long, 0.0])
        groups.append("bottom")
    for k in range(n_short):
        pts.append([length, height * k / n_short])
        groups.append("outlet")
    for k in range(n_long):
        pts.append([length - length * k / n_long, height])
        groups.append("top")
    for k in range(n_short):
        pts.append([0.0, height - height * k / n_short])
        groups.append("inlet")
    return [{"points": pts, "groups": groups}]


class ConditionsTest(ScratchTest):
    def import_and_run(self, loops, conditions, *extra):
        mesh = self.write("loops.json", json.dumps(loops))
        cond = self.write("conditions.toml", conditions)
        r = self.run_tool("ormavel-import", mesh, cond, self.path("run"), *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.run_program(self.path("run"))
        return read_model(self.path("run")), r

    def field_pressure(self, model):
        values, why = read_vtu_point_array(self.path("run"), "pressure")
        self.assertIsNotNone(values, why)
        return values[len(values) - len(model.field_points):]

    def test_parabolic_inflow_by_expression_drops_the_pressure_of_the_poiseuille_flow(self):
        # Mean velocity U = 1 into a channel of length 4 and height 1 with
        # mu = 0.5, the outlet at the pressure 0 with no tangential velocity:
        # p = 12 mu U (L - x) / H^2, u = 6 U y (H - y) / H^2. (An outlet free
        # of traction would also hold the shear at 0 there, and the flow
        # would not be the Poiseuille flow next to it.)
        conditions = ('visc = 0.5\n[bottom]\nvelocity = [0, 0]\n[top]\nvelocity = [0, 0]\n'
                      '[inlet]\nvelocity = ["6 * y * (1 - y)", 0]\n'
                      '[outlet]\nnormal_traction = 0\ntangential_velocity = 0\n')
        m, _ = self.import_and_run(channel(4.0, 1.0, 400, 100), conditions, "--grid", "0.125")
        inlet = np.flatnonzero(m.nodes[m.elements[:, 0], 0] == 0.0)
        mid_y = 0.5 * (m.nodes[m.elements[inlet, 0], 1] + m.nodes[m.elements[inlet, 1], 1])
        np.testing.assert_allclose(m.bc[inlet, 2], 6 * mid_y * (1 - mid_y), rtol=1e-15)
        p = self.field_pressure(m)
        x, y = m.field_points[:, 0], m.field_points[:, 1]
        centre = np.flatnonzero((y == 0.5) & (x >= 1.0) & (x <= 3.0))
        drop = np.polyfit(x[centre], p[centre], 1)[0]   # dp/dx along the centre line
        self.assertAlmostEqual(-drop / (12 * 0.5 * 1.0 / 1.0), 1.0, delta=1e-4)   # 1.1e-5 measured
        np.testing.assert_allclose(p[centre], 12 * 0.5 * (4.0 - x[centre]), rtol=1e-3)   # 4e-4 measured

    def test_symmetry_plane_of_a_half_channel_carries_the_poiseuille_flow(self):
        # The lower half of a channel of height 1 driven by the pressure drop
        # 2 over length 2: its top, the centre line, slips. u = y (1 - y) / 2.
        conditions = ('[bottom]\nvelocity = [0, 0]\n[top]\nslip = true\n'
                      '[inlet]\nnormal_traction = -2\ntangential_velocity = 0\n'
                      '[outlet]\nnormal_traction = 0\ntangential_velocity = 0\n')
        m, r = self.import_and_run(channel(2.0, 0.5, 160, 40), conditions, "--grid", "0.1")
        self.assertIn("240 elements with conditions normal and tangential to the wall", r.stdout)
        with open(self.path("run", "input.dat")) as f:
            text = f.read()
        self.assertTrue(text.endswith("Normal-tangential: label first last\n1 161 400\n"), text[-200:])
        from support import field_velocities
        rows = field_velocities(self.path("run"), len(m.field_points))
        self.assertGreater(len(rows), 20)
        for x, y, u, v in rows:
            self.assertAlmostEqual(u, y * (1 - y) / 2, delta=2e-4)
            self.assertAlmostEqual(v, 0.0, delta=2e-4)

    def test_refused_conditions_name_the_group_the_expression_and_the_place(self):
        mesh = self.write("m.json", json.dumps(channel(2.0, 1.0, 4, 2)))
        rest = '[top]\nvelocity = [0, 0]\n[inlet]\nvelocity = [1, 0]\n[outlet]\ntraction = [0, 0]\n'
        cases = [
            ("unknown name", '[bottom]\nvelocity = ["U * y", 0]\n',
             '[bottom] velocity x = "U * y": unknown name "U" at character 1'),
            ("syntax", '[bottom]\nvelocity = [0, "2 * (y + 1"]\n',
             '[bottom] velocity y = "2 * (y + 1": expected ")", found the end of the expression at character 11'),
            ("a call of Python", '[bottom]\nvelocity = ["__import__(\'os\').system(\'touch pwned\')", 0]\n',
             'unknown name "__import__" at character 1'),
            ("attribute", '[bottom]\nvelocity_x = "x.real"\nvelocity_y = 0\n', "unexpected character '.' at character 2"),
            ("arguments", '[bottom]\nvelocity = ["sin(x, y)", 0]\n', "sin takes one argument, found 2"),
            ("not finite", '[bottom]\nvelocity = ["log(x - 1)", 0]\n',
             '[bottom] velocity x = "log(x - 1)" is not a finite number at the midpoint (0.25, 0)'),
            ("frames mixed", '[bottom]\nvelocity_x = 0\nnormal_velocity = 0\n',
             "[bottom] mixes conditions in x and y (velocity_x) with conditions normal and tangential to the wall "
             "(normal_velocity)"),
            ("component twice", '[bottom]\nslip = true\ntangential_traction = 1\n',
             "[bottom]: the tangential component is set twice (slip and tangential_traction)"),
            ("component missing", '[bottom]\nnormal_velocity = 0\n', "[bottom]: no condition for the tangential component"),
            ("slip false", '[bottom]\nslip = false\n', "[bottom]: slip must be true, found False"),
        ]
        for name, bottom, expected in cases:
            with self.subTest(name):
                cond = self.write("c.toml", bottom + rest)
                r = self.run_tool("ormavel-import", mesh, cond, self.path("out"))
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn(expected, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertFalse(os.path.exists(self.path("out", "input.dat")))
        self.assertFalse(os.path.exists("pwned") or os.path.exists(self.path("pwned")))

    def test_expressions_follow_the_rules_of_arithmetic(self):
        x, y = np.array([0.5, 2.0]), np.array([-1.0, 3.0])
        cases = [("-2^2", [-4, -4]), ("2^3^2", [512, 512]), ("2**-1", [0.5, 0.5]), ("1 - 2 - 3", [-4, -4]),
                 ("8 / 4 / 2", [1, 1]), ("x * y + 1", [0.5, 7]), ("min(x, y, 1) + max(x, 0)", [-0.5, 3]),
                 ("sqrt(abs(y)) * cos(pi * 0)", [1, 3 ** 0.5]), ("1.5e1 + .5", [15.5, 15.5])]
        for text, expected in cases:
            with self.subTest(text):
                np.testing.assert_allclose(expressions.evaluate(expressions.parse(text), x, y), expected, rtol=1e-15)
        for text, position in [("", 1), ("1 +", 4), ("(" * 200 + "1" + ")" * 200, 101), ("2 x", 3), ("exp", 4)]:
            with self.subTest(text[:20]):
                with self.assertRaises(expressions.ExpressionError) as err:
                    expressions.parse(text)
                self.assertEqual(err.exception.position, position)
