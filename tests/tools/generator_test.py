"""build/ormavel_models: a value it cannot use is named on one line, not
answered with the whole usage; the random channel's own sizes; and the
field points it describes are the ones it wrote."""

import subprocess

from support import MODELS, ScratchTest


class GeneratorTest(ScratchTest):
    def generate_text(self, *args):
        return subprocess.run([MODELS] + [str(a) for a in args], capture_output=True, text=True)

    def test_a_wrong_value_is_named(self):
        cases = [(["cylinder", "4", "d"], "cylinder N must be at least 8, found 4 (cylinder N DIR)"),
                 (["channel", "3", "x", "d"], 'channel M must be a whole number from 1, found "x" (channel K M DIR)'),
                 (["channel", "3"], "channel takes channel K M DIR: a value or the folder is missing"),
                 (["cavity", "40", "d", "--grid", "0"], '--grid needs a positive spacing H or two whole numbers NX NY, found "0"'),
                 (["cavity", "40", "d", "--speed", "1"], 'unknown option "--speed"'),
                 (["cavity", "40", "d", "--radius", "0.1"], "--length, --height and --radius shape the random-channel model only"),
                 (["tube", "3", "d"], 'unknown model "tube"')]
        for args, expected in cases:
            with self.subTest(args[0]):
                r = self.generate_text(*[a if a != "d" else self.path("d") for a in args])
                self.assertEqual(r.returncode, 2)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(expected, r.stderr)
                self.assertIn("ormavel_models --help lists the models and options", r.stderr)

    def test_random_channel_sizes_and_the_field_points_described(self):
        r = self.generate_text("random-channel", "12", "16", self.path("a"), "--length", "4", "--height", "0.5",
                               "--radius", "0.02", "0.05")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Channel 0<x<4, 0<y<0.5, 12 random cylinders r=0.02..0.05 (seed 1), p=4-x", r.stdout)
        self.assertIn("The field points are a profile across the channel at x = 3.5.", r.stdout)
        r = self.generate_text("channel", "2", "16", self.path("b"), "--grid", "0.05")
        self.assertIn("The field points are the lattice of spacing 0.05 over the fluid.", r.stdout)
        self.assertNotIn("profile", r.stdout)
