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

    def test_model_without_inlet_and_outlet_is_refused(self):
        self.generate("cavity", "40", self.path("c"))
        self.run_program(self.path("c"))
        r = self.run_tool("permeability", self.path("c"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("no inlet or outlet with a prescribed traction", r.stderr)
