#!/usr/bin/env bash
# Installs what is missing, builds the program and runs one bundled example
# (default: examples/couette) in a scratch copy under build/example-run/.
set -euo pipefail
cd "$(dirname "$0")/.."
example=${1:-couette}
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=OFF
ninja -C build ormavel ormavel_models
run_dir=build/example-run/$example
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp "examples/$example/input.cnd" "examples/$example/input.dat" "$run_dir/"
(cd "$run_dir" && ../../ormavel)
echo
echo "Outputs of the run are in $(pwd)/$run_dir:"
ls -l "$run_dir"
