"""tools/permeability on plane Poiseuille flow, whose permeability is the
channel's H^2 / 12, and its refusal of a model without a channel."""

from support import ScratchTest


class PermeabilityTest(ScratchTest):
    def test_poiseuille_channel_has_permeability_h2_over_12(self):
        self.generate("poiseuille", "300", self.path("p"))
        self.run_program(self.path("p"))
        r = self.run_tool("permeability", self.path("p"))
        self.assertEqual(r.returncode, 0, r.stderr)
        k = float(r.stdout.split("permeability k = mu Q L / (H dP) = ")[1].split()[0])
        self.assertAlmostEqual(k, 1 / 12, delta=1e-4 / 12)
        self.assertIn("pressure drop dP = 2 - 0 = 2", r.stdout)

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
