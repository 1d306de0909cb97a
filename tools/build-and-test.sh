#!/usr/bin/env bash
# Builds the program, the tools and the test suite, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=ON
ninja -C build
ctest --test-dir build --output-on-failure -j2
