#!/usr/bin/env bash
# Builds the libFuzzer entry (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs it on a corpus seeded from examples/ and fuzz/seeds/.
#
#   tools/fuzz.sh [SECONDS] [libFuzzer options...]    default: 60 seconds
#   tools/fuzz.sh 3600                                 one hour
#
# One fuzz input is input.cnd, a NUL byte, then input.dat. The growing corpus
# stays in build-fuzz/corpus/; a crash, a timeout or a sanitizer report leaves
# its input as build-fuzz/crash-* (or timeout-*, leak-*), which the entry
# replays when given as the only argument: build-fuzz/fuzz_inputs FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --fuzz
seconds=${1:-60}
shift || true
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DORMAVEL_FUZZ=ON -DORMAVEL_TESTS=OFF -DORMAVEL_BENCH=OFF -DORMAVEL_TOOLS=OFF >/dev/null
ninja -C build-fuzz fuzz_inputs
corpus=build-fuzz/corpus
mkdir -p "$corpus"
for dir in examples/*/; do
  [ -f "$dir/input.dat" ] || continue   # examples made by the generator or the importer
  name=$(basename "$dir")
  { cat "$dir/input.cnd"; printf '\0'; cat "$dir/input.dat"; } >"$corpus/example-$name"
done
cp fuzz/seeds/* "$corpus/"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
# One input at a time on one thread: OpenMP threads spinning on a busy machine
# would only turn into timeouts.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}
cd build-fuzz
exec ./fuzz_inputs -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 "$@" corpus
