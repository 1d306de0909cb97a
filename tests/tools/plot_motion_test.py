"""tools/plot on a run whose free bodies moved in time: the picture at the
last step with the bodies' paths, the trajectory and the step files read
back, and the movie of the saved steps (GIF, MP4 or the message why not)."""

import importlib.machinery
import importlib.util
import os
import shutil
import tempfile
import unittest

import numpy as np

from support import TOOLS, ScratchTest, installed, needs_matplotlib
from ormavel_py.model_file import read_model
from ormavel_py.motion import read_free_motions, read_step_series, read_trajectory
from ormavel_py.vtu_file import read_vtu

needs_pillow = unittest.skipUnless(installed("PIL"), "python3-pil is not installed (tools/install-deps.sh --plot)")


def plot_module():
    """tools/plot as a module, to call its drawing directly."""
    loader = importlib.machinery.SourceFileLoader("plot_tool", os.path.join(TOOLS, "plot"))
    spec = importlib.util.spec_from_loader("plot_tool", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def centroid(points, elements, chain):
    """The centroid of a contour's line: element midpoints weighted by length."""
    a, b = points[elements[chain, 0]], points[elements[chain, 1]]
    length = np.hypot(*(b - a).T)
    return (0.5 * (a + b) * length[:, None]).sum(axis=0) / length.sum()


@needs_matplotlib
class PlotMotionTest(ScratchTest):
    @classmethod
    def setUpClass(cls):
        # Three free cylinders of 16 elements (contours 2-4, elements 81 on)
        # pulled down in a box of 80 elements: 6 steps of 0.05, every
        # second saved (steps 0, 2, 4, 6).
        cls._run = tempfile.TemporaryDirectory()
        cls.run_dir = cls._run.name
        t = ScratchTest()
        t.generate("cloud", "3", "16", cls.run_dir, "--free", "--wall-elements", "20", "--steps", "6", "0.05", "2")
        t.run_program(cls.run_dir)

    @classmethod
    def tearDownClass(cls):
        cls._run.cleanup()

    def test_picture_of_the_last_step_with_the_paths(self):
        trajectory = read_trajectory(self.run_dir)
        np.testing.assert_array_equal(trajectory.steps, [0, 2, 4, 6])
        np.testing.assert_allclose(trajectory.times, [0.0, 0.1, 0.2, 0.3], rtol=1e-15)
        self.assertEqual(trajectory.contours, [2, 3, 4])
        # The bodies sink: every path runs down from its start.
        for c in trajectory.contours:
            _, y = trajectory.path(c)
            self.assertTrue(np.all(np.diff(y) < 0.0), y)
        # The last step's nodes (output_model_field.vtu) put every body's
        # centroid where the trajectory's last row says, which is not where
        # input.dat has it.
        last, start = read_vtu(os.path.join(self.run_dir, "output_model_field.vtu")), read_model(self.run_dir)
        np.testing.assert_array_equal(last.elements, start.elements)
        for c in trajectory.contours:
            chain = np.flatnonzero(last.cell_data["contour"][:last.nelem, 0] == c)
            np.testing.assert_allclose(centroid(last.points, last.elements, chain), trajectory.rows[c][-1, :2],
                                       atol=1e-12)
            self.assertGreater(np.hypot(*(centroid(start.nodes, start.elements, chain) - trajectory.rows[c][-1, :2])),
                               1e-3)
        self.assertEqual(sorted(read_free_motions(self.run_dir)), [81, 97, 113])

        # The picture draws the bodies there.
        bodies = plot_module().draw(self.run_dir, self.path("direct.png"), False)
        np.testing.assert_allclose([b["centroid"] for b in bodies], [trajectory.rows[c][-1, :2] for c in (2, 3, 4)],
                                   atol=1e-12)
        r = self.run_tool("plot", self.run_dir, "-o", self.path("p.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("p.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertIn("Picture written", r.stdout)
        self.assertNotIn("warning", r.stderr)
        # A trajectory that ends elsewhere (a run that stopped, beside the
        # files of an earlier one) is told.
        copy = self.path("stopped")
        shutil.copytree(self.run_dir, copy)
        with open(os.path.join(copy, "output_trajectory.csv")) as f:
            rows = f.read().splitlines()
        write_text(os.path.join(copy, "output_trajectory.csv"), "\n".join(rows[:-6]) + "\n")
        r = self.run_tool("plot", copy, "-o", self.path("q.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("the paths of output_trajectory.csv do not end at the bodies drawn", r.stderr)

    def test_step_files_are_the_saved_steps(self):
        saved = read_step_series(self.run_dir)
        self.assertEqual([s.step for s in saved], [0, 2, 4, 6])
        trajectory = read_trajectory(self.run_dir)
        np.testing.assert_array_equal([s.time for s in saved], trajectory.times)
        # Every step file's body sits at that step's centroid of the trajectory.
        for k, s in enumerate(saved):
            step = read_vtu(s.path)
            chain = np.flatnonzero(step.cell_data["contour"][:step.nelem, 0] == 3)
            np.testing.assert_allclose(centroid(step.points, step.elements, chain), trajectory.rows[3][k, :2],
                                       atol=1e-12)

    @needs_pillow
    def test_movie_has_a_frame_per_saved_step(self):
        from PIL import Image
        r = self.run_tool("plot", self.run_dir, "--movie", self.path("m.gif"), "--fps", "4")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Movie written (4 frames, 4 per second)", r.stdout)
        with Image.open(self.path("m.gif")) as gif:
            self.assertEqual(gif.n_frames, 4)
        # An MP4 through ffmpeg where it is installed, else one message.
        r = self.run_tool("plot", self.run_dir, "--movie", self.path("m.mp4"))
        if shutil.which("ffmpeg"):
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertGreater(os.path.getsize(self.path("m.mp4")), 0)
        else:
            self.assertEqual(r.returncode, 1)
            self.assertIn("an MP4 file needs ffmpeg, which is not installed", r.stderr)

    def test_movie_refusals_name_the_file(self):
        copy = self.path("run")
        shutil.copytree(self.run_dir, copy)
        step4 = os.path.join(copy, "output_steps", "step_000004.vtu")
        with open(step4) as f:
            text = f.read()
        cases = [
            ("a kind of file it cannot write", "m.avi", None, "the movie is written as a .gif (Pillow) or an .mp4 file"),
            ("a cut step file", "m.gif", lambda: write_text(step4, text[:len(text) // 2]),
             "step_000004.vtu: not a complete VTK file"),
            ("a missing step file", "m.gif", lambda: os.remove(step4), "lists output_steps/step_000004.vtu, which does not exist"),
            ("a run without steps", "m.gif", lambda: os.remove(os.path.join(copy, "output_steps.pvd")),
             "no output_steps.pvd: the run did not step in time"),
        ]
        for name, movie, damage, message in cases:
            with self.subTest(name):
                if damage:
                    damage()
                r = self.run_tool("plot", copy, "--movie", self.path(movie))
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.path(movie)))
                self.assertEqual([n for n in os.listdir(self.dir) if ".part" in n], [])


if __name__ == "__main__":
    unittest.main()


@needs_matplotlib
class PlotPeriodicMotionTest(ScratchTest):
    def test_a_body_that_crosses_the_cells_edge_is_drawn_in_the_cell(self):
        # One free cylinder of a square array pulled down by 20: four steps
        # of 0.5 carry it across the cell's lower edge (about 0.39 a step).
        run = self.path("cell")
        self.generate("square-array", "1", "24", run, "--free", "20", "--steps", "4", "0.5", "1")
        self.run_program(run)
        trajectory = read_trajectory(run)
        x, y = trajectory.path(trajectory.contours[0])
        plane = trajectory.rows[trajectory.contours[0]][:, 1]
        y0 = trajectory.cell[3]
        self.assertLess(plane[-1], y0)                        # in the plane it has left the cell's window
        self.assertEqual(int(np.isnan(y).sum()), 1)           # drawn in it, broken once
        inside = y[~np.isnan(y)]
        self.assertTrue(np.all((inside >= y0) & (inside < y0 + 1.0)))
        r = self.run_tool("plot", run, "-o", self.path("p.png"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("warning", r.stderr)
