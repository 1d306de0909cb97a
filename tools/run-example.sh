#!/usr/bin/env bash
# Installs what is missing, builds the program, runs one bundled example
# (default: examples/couette) in a scratch copy under build/example-run/ and
# draws its picture.
#
# An example folder holds input.cnd and input.dat; or a file generator with
# the arguments of build/ormavel_models (DIR standing for the run folder),
# which writes them; or a Gmsh mesh (*.msh) with its conditions
# (conditions.toml), which tools/ormavel-import turns into them. An
# input.cnd beside a generator file replaces the one the generator wrote
# (for a fourth group, the time steps of free bodies: the generator gives
# the capacities of the quadtree where the bodies start, while 0 lets the
# run make room for the trees of bodies that move). A file after-run may list tools
# of tools/ (one a line) to run on the finished run, e.g. permeability. A run
# with time steps also gets its movie (output_movie.gif).
set -euo pipefail
cd "$(dirname "$0")/.."
example=${1:-couette}
src=examples/$example
mesh=$(ls "$src"/*.msh 2>/dev/null | head -n 1 || true)
if [ ! -f "$src/input.dat" ] && [ ! -f "$src/generator" ] && [ -z "$mesh" ]; then
  echo "run-example.sh: no example '$example'; the examples are: $(ls examples | tr '\n' ' ')" >&2
  exit 2
fi
if [ -n "$mesh" ]; then tools/install-deps.sh --plot --import; else tools/install-deps.sh --plot; fi
# A new build folder is made without the tests; an existing one keeps its
# settings (a developer's build with the tests stays one).
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=OFF
fi
ninja -C build ormavel ormavel_models
run_dir=build/example-run/$example
rm -rf "$run_dir" && mkdir -p "$run_dir"
if [ -n "$mesh" ]; then
  echo "Importing $mesh with $src/conditions.toml:"
  tools/ormavel-import "$mesh" "$src/conditions.toml" "$run_dir"
  echo
elif [ -f "$src/generator" ]; then
  read -r -a args < "$src/generator"
  echo "build/ormavel_models ${args[*]/#DIR/$run_dir}"
  build/ormavel_models "${args[@]/#DIR/$run_dir}" | tail -n 3
  if [ -f "$src/input.cnd" ]; then
    echo "input.cnd of $src replaces the generator's:"
    cp "$src/input.cnd" "$run_dir/input.cnd"
    cat "$run_dir/input.cnd"
  fi
  echo
else
  cp "$src/input.cnd" "$src/input.dat" "$run_dir/"
fi
build/ormavel "$run_dir"
echo
echo "Outputs of the run are in $(pwd)/$run_dir:"
ls -l "$run_dir"
echo
tools/plot "$run_dir"
if [ -f "$run_dir/output_steps.pvd" ]; then
  echo
  tools/plot "$run_dir" --movie
fi
if [ -f "$src/after-run" ]; then
  while read -r tool; do
    [ -n "$tool" ] || continue
    echo
    "tools/$tool" "$run_dir"
  done < "$src/after-run"
fi
