#!/usr/bin/env bash
# Installs what is missing, builds the program, runs one bundled example
# (default: examples/couette) in a scratch copy under build/example-run/ and
# draws its picture.
set -euo pipefail
cd "$(dirname "$0")/.."
example=${1:-couette}
if [ ! -f "examples/$example/input.dat" ]; then
  echo "run-example.sh: no example '$example'; the examples are: $(ls examples | tr '\n' ' ')" >&2
  exit 2
fi
tools/install-deps.sh --plot
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=OFF
ninja -C build ormavel ormavel_models
run_dir=build/example-run/$example
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp "examples/$example/input.cnd" "examples/$example/input.dat" "$run_dir/"
build/ormavel "$run_dir"
echo
echo "Outputs of the run are in $(pwd)/$run_dir:"
ls -l "$run_dir"
echo
tools/plot "$run_dir"
