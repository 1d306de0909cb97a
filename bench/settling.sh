#!/usr/bin/env bash
# Free cylinders settling in a closed box (the generator's cloud with
# --free: K random cylinders of 16 elements in [-1, 1]^2, each pulled down by
# a unit force): the time of a static solve against the time per step of a
# stepped run, on two threads.
#
#   bench/settling.sh BUILD            # 1,000 cylinders: static, and 10 steps
#   bench/settling.sh BUILD --large    # also 10^4 cylinders, 100 steps (about 15 minutes)
#
# dt moves a body about a tenth of its radius per step. Prints the wall
# times, the solves and iterations of the steps, and the time per step as a
# multiple of the static solve's.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/settling.sh BUILD [--large]" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/settling.XXXXXX")
trap 'rm -rf "$work"' EXIT

run_case() {   # run_case K STEPS DT
  local k=$1 steps=$2 dt=$3 dir=$work/cloud$1
  "$build/ormavel_models" cloud "$k" 16 "$dir" --free > /dev/null
  # Capacities left to the program, which gives a stepped run room to move.
  printf "10 15 20 20 1.0E-06\n50 0 0 30 0\n" > "$dir/input.cnd"
  local groups
  groups=$(head -n 2 "$dir/input.cnd")
  OMP_NUM_THREADS=2 "$build/ormavel" "$dir" > /dev/null 2>&1
  local static
  static=$(/usr/bin/python3 -c "import json; print(json.load(open('$dir/output_summary.json'))['run']['wall_seconds'])")
  printf '%s\n2\n%d %s 1\n' "$groups" "$steps" "$dt" > "$dir/input.cnd"
  OMP_NUM_THREADS=2 "$build/ormavel" "$dir" > /dev/null 2>&1
  /usr/bin/python3 - "$dir/output_summary.json" "$static" "$k" "$steps" <<'PY'
import json, sys
s = json.load(open(sys.argv[1])); static = float(sys.argv[2])
steps = int(sys.argv[4]); wall = s["run"]["wall_seconds"]; ts = s["time_steps"]
per_step = (wall - static) / steps
print(f"{sys.argv[3]} free cylinders: static solve {static:.2f} s; {steps} steps {wall:.1f} s "
      f"({ts['solves']} solves, {ts['iterations']} iterations), {per_step:.2f} s per step = "
      f"{per_step / static:.2f} static solves; peak {s['run']['peak_memory_bytes'] / 1e6:.0f} MB")
PY
}

run_case 1000 10 0.003
[ "${2:-}" = "--large" ] && run_case 10000 100 0.0008
exit 0
