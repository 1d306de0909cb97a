"""Opens the output_model_field.vtu of each run folder given with ParaView's
XML unstructured-grid reader and checks it against the run's input.dat; where
the run wrote output_field_grid.vti (field points on a lattice), opens that
with the image-data reader, checks its arrays and blanked nodes, and traces
streamlines on it. Run with pvpython (tools/check-vtk.sh does)."""

import os
import sys

from paraview.simple import StreamTracer, XMLImageDataReader, XMLUnstructuredGridReader, servermanager

EXPECTED_POINT_ARRAYS = {"velocity": 3, "pressure": 1, "inside_fluid": 1}
EXPECTED_GRID_ARRAYS = {"velocity": 3, "pressure": 1, "vtkGhostType": 1, "number": 1}
HIDDEN_POINT = 2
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
    return not problems and check_grid(run_dir, nfield)


def check_grid(run_dir, nfield):
    """The lattice file: every field point on one node, the other nodes
    hidden, and streamlines traced on it as it stands."""
    path = os.path.join(run_dir, "output_field_grid.vti")
    if not os.path.exists(path):
        return True
    reader = XMLImageDataReader(FileName=[path])
    reader.UpdatePipeline()
    image = servermanager.Fetch(reader)
    nx, ny, _ = image.GetDimensions()
    point_arrays = arrays(image.GetPointData())
    ghost = image.GetPointData().GetArray("vtkGhostType")
    hidden = sum(1 for i in range(image.GetNumberOfPoints()) if int(ghost.GetValue(i)) & HIDDEN_POINT) if ghost else -1
    # Seeds along the lattice's diagonal; those in blanked cells start nothing.
    bounds = image.GetBounds()
    tracer = StreamTracer(Input=reader, SeedType="Line")
    tracer.Vectors = ["POINTS", "velocity"]
    tracer.SeedType.Point1 = [bounds[0], bounds[2], 0.0]
    tracer.SeedType.Point2 = [bounds[1], bounds[3], 0.0]
    tracer.SeedType.Resolution = 50
    tracer.UpdatePipeline()
    lines = servermanager.Fetch(tracer)
    print(f"{path}")
    print(f"  lattice {nx} x {ny}, {hidden} hidden nodes, {nfield} field points; "
          f"streamlines: {lines.GetNumberOfCells()} lines of {lines.GetNumberOfPoints()} points")
    print("  point arrays: " + ", ".join(f"{k} ({v})" for k, v in point_arrays.items()))
    problems = []
    if hidden != nx * ny - nfield:
        problems.append("hidden nodes differ from the lattice nodes without a field point")
    for name, ncomp in EXPECTED_GRID_ARRAYS.items():
        if point_arrays.get(name) != ncomp:
            problems.append(f"point array {name} with {ncomp} components missing")
    if lines.GetNumberOfPoints() == 0:
        problems.append("no streamline traced on the lattice")
    for p in problems:
        print("  PROBLEM: " + p)
    return not problems


def main():
    ok = all([check(run_dir) for run_dir in sys.argv[1:]])
    print("all VTK files read as expected" if ok else "some VTK files are not as expected")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
