#!/usr/bin/env bash
# Runs every example and opens its VTK file with ParaView's own reader
# (pvpython, headless): prints the numbers of points and cells and the named
# arrays, and fails unless each file has nelem + nfield points and cells and
# the arrays velocity (points and cells), pressure and inside_fluid (points),
# traction, bc_type, number and contour (cells). Where a run's field points
# form a lattice, its image data (output_field_grid.vti) is opened too: its
# arrays, its hidden nodes and a few streamlines traced on it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --paraview
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
ninja -C build ormavel ormavel_models > /dev/null
pvpython_cmd=(pvpython)
# pvpython reads files without a display; a virtual one helps builds that insist.
if ! pvpython -c "import paraview.simple" > /dev/null 2>&1 && command -v xvfb-run > /dev/null; then
  pvpython_cmd=(xvfb-run -a pvpython)
fi
files=()
for example in examples/*/; do
  # Examples written by the generator or the importer at run time are left out.
  [ -f "$example/input.dat" ] || continue
  name=$(basename "$example")
  run_dir=build/vtk-check/$name
  rm -rf "$run_dir" && mkdir -p "$run_dir"
  cp "$example/input.cnd" "$example/input.dat" "$run_dir/"
  build/ormavel "$run_dir" > "$run_dir/console.txt"
  files+=("$run_dir")
done
# A model without field points: its file holds the model alone.
run_dir=build/vtk-check/couette-without-field-points
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp examples/couette/input.cnd "$run_dir/"
awk 'NR == 2 { $2 = 0 } { print }' examples/couette/input.dat > "$run_dir/input.dat"
build/ormavel "$run_dir" > "$run_dir/console.txt"
files+=("$run_dir")
# A channel with cylinders and a lattice of field points, enough of them to
# go through the expansions.
run_dir=build/vtk-check/channel-with-lattice
rm -rf "$run_dir" && mkdir -p "$run_dir"
build/ormavel_models channel 3 48 "$run_dir" --grid 120 60 > /dev/null
build/ormavel "$run_dir" > "$run_dir/console.txt"
files+=("$run_dir")
"${pvpython_cmd[@]}" tools/check_vtk.py "${files[@]}"
