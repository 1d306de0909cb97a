#!/usr/bin/python3
"""Writes the Gmsh files of tests/data/import that Gmsh itself does not make:
the generator's cylinder model as a mesh (format 2.2, groups "outer" and
"cylinder", elements in the generator's order and direction, coordinates
with 17 significant digits so the import reproduces the model exactly).

usage: tests/tools/make_test_meshes.py build/ormavel_models

The files channel_cylinder_v22.msh and channel_cylinder_v41.msh come from
channel_cylinder.geo: gmsh -1 -format msh22 and gmsh -2 -format msh41."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from ormavel_py.model_file import read_model  # noqa: E402


def cylinder_msh(models):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([models, "cylinder", "64", d], check=True, stdout=subprocess.DEVNULL)
        m = read_model(d)
    out = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$PhysicalNames", "2",
           '1 1 "outer"', '1 2 "cylinder"', "$EndPhysicalNames", "$Nodes", str(len(m.nodes))]
    out += [f"{i} {x!r} {y!r} 0" for i, (x, y) in enumerate(m.nodes, 1)]
    out += ["$EndNodes", "$Elements", str(len(m.elements))]
    out += [f"{e} 1 2 {1 if e <= 600 else 2} {1 if e <= 600 else 2} {a + 1} {b + 1}"
            for e, (a, b) in enumerate(m.elements, 1)]
    out.append("$EndElements")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(os.path.join(HERE, "..", "data", "import", "cylinder64.msh"), "w") as f:
        f.write(cylinder_msh(sys.argv[1]))
