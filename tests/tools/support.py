"""What the Python tests of the tools share: the paths of the tools and of
the built programs (ctest passes ORMAVEL_EXECUTABLE and ORMAVEL_MODELS), and
running a tool or the program in a scratch folder."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = os.path.join(ROOT, "tools")
DATA = os.path.join(ROOT, "tests", "data", "import")
PROGRAM = os.environ.get("ORMAVEL_EXECUTABLE", os.path.join(ROOT, "build", "ormavel"))
MODELS = os.environ.get("ORMAVEL_MODELS", os.path.join(ROOT, "build", "ormavel_models"))
sys.path.insert(0, TOOLS)



def installed(module):
    try:
        __import__(module)
        return True
    except ImportError:
        return False


HAVE_MESHIO = installed("meshio")
HAVE_MATPLOTLIB = installed("matplotlib")
needs_meshio = unittest.skipUnless(HAVE_MESHIO, "python3-meshio is not installed (tools/install-deps.sh --import)")
needs_matplotlib = unittest.skipUnless(HAVE_MATPLOTLIB, "python3-matplotlib is not installed")


class ScratchTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def run_tool(self, *args):
        return subprocess.run([os.path.join(TOOLS, args[0])] + [str(a) for a in args[1:]],
                              capture_output=True, text=True, timeout=600)

    def run_program(self, run_dir):
        r = subprocess.run([PROGRAM, run_dir], capture_output=True, text=True, timeout=600,
                           env=dict(os.environ, OMP_NUM_THREADS="1"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout

    def generate(self, *args):
        subprocess.run([MODELS] + [str(a) for a in args], check=True, stdout=subprocess.DEVNULL)


def reported_force(run_dir):
    with open(os.path.join(run_dir, "output.dat")) as f:
        lines = f.read().splitlines()
    k = next(i for i, line in enumerate(lines) if "Total force acting on the body" in line)
    return tuple(float(v.replace("D", "E")) for v in lines[k + 1].split())


def field_velocities(run_dir, nfield):
    """(x, y, u, v) rows of the field points: the last lines of the Tecplot file."""
    with open(os.path.join(run_dir, "output_model_field.plt")) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    return [tuple(float(line[1 + 20 * k: 21 + 20 * k]) for k in range(4)) for line in lines[-nfield:]]
