"""tools/permeability on plane Poiseuille flow, whose permeability is the
channel's H^2 / 12, also in a length unit whose tables carry three-digit
exponents, and its refusal of a model without a channel."""

import math

from support import ScratchTest
from ormavel_py.model_file import model_file_text, read_model
from ormavel_py.numbers import real, table_real


def permeability_ratio(stdout):
    return float(stdout.split("; ratio ")[1].split(")")[0])


class PermeabilityTest(ScratchTest):
    def test_poiseuille_channel_has_permeability_h2_over_12(self):
        self.generate("poiseuille", "300", self.path("p"))
        self.run_program(self.path("p"))
        r = self.run_tool("permeability", self.path("p"))
        self.assertEqual(r.returncode, 0, r.stderr)
        k = float(r.stdout.split("permeability k = mu Q L / (H dP) = ")[1].split()[0])
        self.assertAlmostEqual(k, 1 / 12, delta=1e-4 / 12)
        self.assertIn("pressure drop dP = 2 - 0 = 2", r.stdout)

    def test_tables_with_three_digit_exponents_read_as_meant(self):
        # The tables drop the exponent letter from 1e100 on and below 1e-99.
        for text, value in (("0.26288272+119", 0.26288272e119), ("-0.50000000-120", -0.5e-120),
                             ("0.12345678E+05", 12345.678), ("1.0D+00", 1.0), ("-3", -3.0), ("+.5-100", 0.5e-100)):
            self.assertEqual(real(text), value, text)
        self.assertTrue(math.isnan(table_real(" ****************")))
        # The channel driven by a pressure drop 1e110 times larger (a unit of
        # pressure that much smaller): every velocity and traction of the
        # table has a three-digit exponent, and the permeability stays.
        self.generate("poiseuille", "300", self.path("p"))
        m = read_model(self.path("p"))
        m.bc[:, 2:] *= 1e110
        with open(self.path("p", "input.dat"), "w") as f:
            f.write(model_file_text(m))
        self.run_program(self.path("p"))
        with open(self.path("p", "output_boundary.plt")) as f:
            self.assertRegex(f.read(), r"  0\.\d{8}\+11\d -0\.\d{8}\+11\d")
        r = self.run_tool("permeability", self.path("p"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertAlmostEqual(permeability_ratio(r.stdout), 1.0, delta=1e-4)
    def test_periodic_cell_prints_its_permeability_tensor(self):
        # One cylinder of area fraction 0.2 in a unit cell: Sangani and
        # Acrivos's F/(mu U) = 51.53, the tensor isotropic.
        self.generate("square-array", "1", "48", self.path("s"), "--fraction", "0.2", "--beta", "0")
        self.run_program(self.path("s"))
        r = self.run_tool("permeability", self.path("s"))
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = r.stdout.split("permeability tensor K (<u> = -K G / mu):\n")[1].splitlines()[:2]
        (kxx, kxy), (kyx, kyy) = [[float(v) for v in row.strip(" []").split()] for row in rows]
        self.assertAlmostEqual(kxx, kyy, delta=1e-8 * kxx)
        self.assertAlmostEqual(kxy, 0.0, delta=1e-8 * kxx)
        self.assertAlmostEqual(1 / kxx, 51.53, delta=0.01 * 51.53)

    def test_model_without_inlet_and_outlet_is_refused(self):
        self.generate("cavity", "40", self.path("c"))
        self.run_program(self.path("c"))
        r = self.run_tool("permeability", self.path("c"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("no inlet or outlet with a prescribed traction", r.stderr)
