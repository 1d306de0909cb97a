#!/usr/bin/env bash
# Builds the program, the tools and the test suite, and runs every test; then
# builds the test suite once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-san/, no benchmarks or tools) and runs it
# again: any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Python tools' tests need the importer's and the picture's packages,
# the Python module pybind11 and its tests pytest.
tools/install-deps.sh --import --plot --python
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=ON
ninja -C build
ctest --test-dir build --output-on-failure -j2

# Line tables (-g1) are all a sanitizer report needs for its file:line stack;
# full debug information (-g) made this build 40 % slower.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DORMAVEL_SANITIZE=ON -DORMAVEL_TESTS=ON -DORMAVEL_BENCH=OFF -DORMAVEL_TOOLS=OFF
ninja -C build-san ormavel_tests ormavel fuzz_replay
# Leak checking is off: at the exit of a death test's forked child the
# OpenMP threads cannot be suspended and LeakSanitizer adds a warning line to
# the very output the test matches.
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j2
