#!/usr/bin/env bash
# Builds the benchmarks of THIS checkout against the library of an earlier
# commit, for side-by-side timings of two arrangements of the code on one
# model with one measuring harness:
#
#   bench/build-previous.sh COMMIT [DIR]
#
# COMMIT is checked out (detached) in a scratch git worktree DIR (default
# build-previous/<short hash>, ignored by git), this checkout's bench/ folder
# is copied over the one there, and DIR/build gets a Release build of
# operator_bench and the program. The script prints the benchmark's path.
# It fails with a message when the current benchmarks use functions the
# earlier library does not have (compare across a change of interface by
# building each side's own bench/ instead: --own-bench).
#
#   bench/build-previous.sh --own-bench COMMIT [DIR]   keep that commit's bench/
#
# Remove a scratch tree with: git worktree remove --force DIR
set -euo pipefail

own_bench=0
if [[ "${1:-}" == "--own-bench" ]]; then
  own_bench=1
  shift
fi
if [[ $# -lt 1 ]]; then
  echo "usage: bench/build-previous.sh [--own-bench] COMMIT [DIR]" >&2
  exit 1
fi
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify --quiet "$1^{commit}") || {
  echo "bench/build-previous.sh: $1 is not a commit of this repository" >&2
  exit 1
}
short=$(git -C "$repo" rev-parse --short "$commit")
dir=${2:-$repo/build-previous/$short}

if [[ ! -d "$dir" ]]; then
  mkdir -p "$(dirname "$dir")"
  git -C "$repo" worktree add --detach "$dir" "$commit" >/dev/null
else
  git -C "$dir" checkout --quiet --detach "$commit"
  git -C "$dir" checkout --quiet -- bench 2>/dev/null || true
fi
if [[ $own_bench -eq 0 ]]; then
  rm -rf "$dir/bench"
  cp -r "$repo/bench" "$dir/bench"
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$repo")}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=OFF "${launcher[@]}" >/dev/null
if ! ninja -C "$dir/build" operator_bench ormavel ormavel_models >"$dir/build/build.log" 2>&1; then
  tail -n 30 "$dir/build/build.log" >&2
  echo "bench/build-previous.sh: the benchmarks do not build on $short (see $dir/build/build.log);" \
       "try --own-bench" >&2
  exit 1
fi
echo "$dir/build/operator_bench"
