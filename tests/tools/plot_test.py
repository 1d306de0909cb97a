"""tools/plot on real runs: the per-body forces it reports (summed from the
element table, or taken from output_bodies.csv when the run wrote one), the
lattice picture, --pressure with and without a pressure array, and
--vorticity from the run's vorticity array."""

import json
import os
import re
import unittest

import numpy as np

from support import ScratchTest, needs_matplotlib, reported_force
from ormavel_py.model_file import read_model
from ormavel_py.results import read_boundary_table


def printed_forces(stdout):
    return np.array([[float(v) for v in line.split()[3:5]]
                     for line in stdout.splitlines() if re.match(r"\s+\d+\s+\d+\s+\d+\s", line)])


@needs_matplotlib
class PlotTest(ScratchTest):
    @classmethod
    def setUpClass(cls):
        # Three random cylinders of 16 elements (elements 601..648) in the
        # channel, with a lattice of field points; run once for all tests.
        super().setUpClass()
        import tempfile
        cls._run = tempfile.TemporaryDirectory()
        cls.run_dir = cls._run.name
        t = ScratchTest()
        t.generate("random-channel", "3", "16", cls.run_dir, "--grid", "0.1")
        t.run_program(cls.run_dir)

    @classmethod
    def tearDownClass(cls):
        cls._run.cleanup()

    def plot(self, *extra):
        r = self.run_tool("plot", self.run_dir, "-o", self.path("p.png"), *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("p.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        return r

    def test_body_forces_are_the_element_sums_per_cylinder(self):
        m, table = read_model(self.run_dir), read_boundary_table(self.run_dir)
        a, b = m.nodes[m.elements[:, 0]], m.nodes[m.elements[:, 1]]
        weighted = -table[:, 2:4] * np.hypot(*(b - a).T)[:, None]
        expected = weighted[600:].reshape(3, 16, 2).sum(axis=1)
        # The run's own output_bodies.csv (exact), against the sums of the
        # element table (mantissas of 8 digits, 0.1 to 1: each term is
        # rounded to at most 5e-8 of itself), so a small sum of large terms
        # is known to that much of the sum of their sizes.
        rounding = 5e-8 * np.abs(weighted[600:]).reshape(3, 16, 2).sum(axis=1)
        r = self.plot()
        self.assertIn("from output_bodies.csv", r.stdout)
        np.testing.assert_array_less(np.abs(printed_forces(r.stdout) - expected), rounding + 1e-12)
        # Without it, the forces are summed from the element table.
        bodies = os.path.join(self.run_dir, "output_bodies.csv")
        os.rename(bodies, bodies + ".away")
        try:
            r = self.plot()
        finally:
            os.rename(bodies + ".away", bodies)
        self.assertIn("summed from output_boundary.plt", r.stdout)
        forces = printed_forces(r.stdout)
        np.testing.assert_allclose(forces, expected, rtol=1e-12, atol=1e-15)
        np.testing.assert_array_less(np.abs(forces.sum(axis=0) - reported_force(self.run_dir)),
                                     rounding.sum(axis=0) + 1e-12)

    def test_forces_come_from_the_bodies_file_when_the_run_wrote_one(self):
        rows = ["contour,first_element,elements,closed,fx,fy,torque,cx,cy,length", "1,1,600,1,9,9,0,1,0.5,6"]
        rows += [f"{k + 2},{601 + 16 * k},16,1,{k + 0.25},{-k - 0.5},0,0,0,0" for k in range(3)]
        self.write_in_run("output_bodies.csv", "\n".join(rows) + "\n")
        try:
            r = self.plot()
        finally:
            os.remove(os.path.join(self.run_dir, "output_bodies.csv"))
        self.assertIn("from output_bodies.csv", r.stdout)
        np.testing.assert_array_equal(printed_forces(r.stdout), [[0.25, -0.5], [1.25, -1.5], [2.25, -2.5]])

    def test_pressure_is_read_from_the_vtk_file_or_its_absence_told(self):
        vtu = os.path.join(self.run_dir, "output_model_field.vtu")
        with open(vtu) as f:
            original = f.read()
        has_pressure = 'Name="pressure"' in original
        if not has_pressure:
            r = self.plot("--pressure")
            self.assertIn("no point array \"pressure\"", r.stderr)
            self.assertIn("drawing the speed instead", r.stderr)
            # The same file with a pressure array p = 2 - x at every point.
            points = np.array(re.search(r'<Points>\s*<DataArray[^>]*>(.*?)</DataArray>', original, re.S)
                              .group(1).split(), dtype=float).reshape(-1, 3)
            array = ('<DataArray type="Float64" Name="pressure" format="ascii">\n'
                     + " ".join(repr(2.0 - x) for x in points[:, 0]) + "\n</DataArray>\n")
            with open(vtu, "w") as f:
                f.write(re.sub(r"(<PointData[^>]*>)", lambda mt: mt.group(1) + "\n" + array, original, count=1))
        try:
            r = self.plot("--pressure")
        finally:
            with open(vtu, "w") as f:
                f.write(original)
        self.assertNotIn("no pressure", r.stderr)

    def test_unconverged_run_is_marked_and_a_folder_being_committed_refused(self):
        summary = os.path.join(self.run_dir, "output_summary.json")
        with open(summary) as f:
            original = f.read()
        data = json.loads(original)
        data["solver"].update(error_indicator=1, converged=False, final_residual=5.1e-4, tolerance=1e-8)
        self.write_in_run("output_summary.json", json.dumps(data))
        try:
            r = self.plot()
        finally:
            self.write_in_run("output_summary.json", original)
        self.assertIn("plot: warning: the solver did not converge (error indicator 1, relative residual 5.10e-04 "
                      "above tol = 1e-08)", r.stderr)
        self.assertNotIn("did not converge", self.plot().stderr)
        # A run's files while they take their names (or after a kill then).
        self.write_in_run("ormavel.commit", "ormavel commit\nend\n")
        try:
            r = self.run_tool("plot", self.run_dir, "-o", self.path("p.png"))
        finally:
            os.remove(os.path.join(self.run_dir, "ormavel.commit"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("the result files are being replaced (ormavel.commit)", r.stderr)

    def test_vorticity_is_read_from_the_vtk_file_or_its_absence_told(self):
        r = self.plot("--vorticity")
        self.assertNotIn("no vorticity", r.stderr)
        vtu = os.path.join(self.run_dir, "output_model_field.vtu")
        with open(vtu) as f:
            original = f.read()
        self.assertIn('Name="vorticity"', original)
        with open(vtu, "w") as f:
            f.write(re.sub(r'<DataArray[^>]*Name="vorticity".*?</DataArray>\n', "", original, flags=re.S))
        try:
            r = self.plot("--vorticity")
        finally:
            with open(vtu, "w") as f:
                f.write(original)
        self.assertIn("no vorticity to draw", r.stderr)
        self.assertIn("drawing the speed instead", r.stderr)
        both = self.run_tool("plot", self.run_dir, "--pressure", "--vorticity")
        self.assertEqual(both.returncode, 2)
        self.assertIn("not allowed with argument", both.stderr)

    def write_in_run(self, name, text):
        with open(os.path.join(self.run_dir, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    unittest.main()
