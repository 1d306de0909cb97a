"""Opens the output_model_field.vtu of each run folder given with ParaView's
XML unstructured-grid reader and checks it against the run's input.dat.
Run with pvpython (tools/check-vtk.sh does)."""

import os
import sys

from paraview.simple import XMLUnstructuredGridReader, servermanager

EXPECTED_POINT_ARRAYS = {"velocity": 3, "inside_fluid": 1}
EXPECTED_CELL_ARRAYS = {"velocity": 3, "traction": 3, "bc_type": 2, "number": 1, "contour": 1}


def model_sizes(run_dir):
    """nelem and nfield: the first two values of the second line of input.dat."""
    with open(os.path.join(run_dir, "input.dat"), encoding="latin-1") as f:
        f.readline()
        values = f.readline().replace(",", " ").split()
    return int(values[0]), int(values[1])


def arrays(data):
    return {data.GetArray(i).GetName(): data.GetArray(i).GetNumberOfComponents()
            for i in range(data.GetNumberOfArrays())}


def check(run_dir):
    path = os.path.join(run_dir, "output_model_field.vtu")
    reader = XMLUnstructuredGridReader(FileName=[path])
    reader.UpdatePipeline()
    grid = servermanager.Fetch(reader)
    nelem, nfield = model_sizes(run_dir)
    npoints, ncells = grid.GetNumberOfPoints(), grid.GetNumberOfCells()
    point_arrays, cell_arrays = arrays(grid.GetPointData()), arrays(grid.GetCellData())
    lines = sum(1 for c in range(ncells) if grid.GetCellType(c) == 3)
    vertices = sum(1 for c in range(ncells) if grid.GetCellType(c) == 1)
    print(f"{path}")
    print(f"  nelem {nelem}, nfield {nfield}: points {npoints}, cells {ncells} "
          f"({lines} lines, {vertices} vertices)")
    print("  point arrays: " + ", ".join(f"{k} ({v})" for k, v in point_arrays.items()))
    print("  cell arrays:  " + ", ".join(f"{k} ({v})" for k, v in cell_arrays.items()))
    problems = []
    if npoints != nelem + nfield or ncells != nelem + nfield:
        problems.append("point or cell count differs from nelem + nfield")
    if lines != nelem or vertices != nfield:
        problems.append("cell types differ from nelem lines and nfield vertices")
    for name, ncomp in EXPECTED_POINT_ARRAYS.items():
        if point_arrays.get(name) != ncomp:
            problems.append(f"point array {name} with {ncomp} components missing")
    for name, ncomp in EXPECTED_CELL_ARRAYS.items():
        if cell_arrays.get(name) != ncomp:
            problems.append(f"cell array {name} with {ncomp} components missing")
    for p in problems:
        print("  PROBLEM: " + p)
    return not problems


def main():
    ok = all([check(run_dir) for run_dir in sys.argv[1:]])
    print("all VTK files read as expected" if ok else "some VTK files are not as expected")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
