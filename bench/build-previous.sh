#!/usr/bin/env bash
# Builds the program and the benchmarks as they were at an earlier commit, in
# a scratch worktree under build/previous/, so that an arrangement can be
# timed beside the current one in the same session on the same machine:
#
#   bench/build-previous.sh COMMIT            # prints the folder of its binaries
#   bench/build-previous.sh COMMIT --remove   # removes that worktree again
#   bench/build-previous.sh COMMIT --current-bench
#       # the same, with this checkout's bench/ copied over the earlier one, so
#       # that one harness (its models and options) measures both libraries;
#       # fails when the current benchmarks call functions the earlier
#       # library does not have
#
# then run the two binaries in turn (several times each, alternating), e.g.
#   build/operator_bench --sizes=100000 & build/previous/<commit>/build/operator_bench --sizes=100000
# Nothing of the earlier commit is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: bench/build-previous.sh COMMIT [--remove | --current-bench]" >&2; exit 2; }
commit=$(git rev-parse --short "$1^{commit}")
dir=build/previous/$commit
if [ "${2:-}" = "--remove" ]; then
  git worktree remove --force "$dir/src" 2>/dev/null || true
  rm -rf "$dir"
  exit 0
fi
[ -d "$dir/src" ] || git worktree add --detach "$dir/src" "$commit" >&2
if [ "${2:-}" = "--current-bench" ]; then
  rm -rf "$dir/src/bench"
  cp -r bench "$dir/src/bench"
else
  git -C "$dir/src" checkout --quiet -- bench
  git -C "$dir/src" clean --quiet -fd -- bench
fi
cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMAVEL_TESTS=OFF >&2
ninja -C "$dir/build" >&2
echo "$dir/build"
