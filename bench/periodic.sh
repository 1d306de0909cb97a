#!/usr/bin/env bash
# A periodic supercell against the same bodies between walls: K x K
# cylinders of 32 elements (default K = 50: 2,500 bodies, 80,000 elements)
# at the area fraction pi/16 of the generator's channel, as a doubly
# periodic cell (square-array, driven by the gradient (-1, 0); its run
# solves twice, along x and along y, for the permeability tensor) and in the
# channel with walls (channel K 32), with the generator's controls and two
# threads.
#
#   bench/periodic.sh BUILD [K]
#
# Prints per model the elements, the iterations of each solve, the set-up
# (tree, coarse levels, near field, preconditioner) and the time of one
# solve in microseconds per element, and the ratio of the periodic cell's
# to the channel's.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/periodic.sh BUILD [K]" >&2; exit 2; }
build=$(cd "$1" && pwd)
k=${2:-50}
work=$(mktemp -d "${TMPDIR:-/tmp}/periodic.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/ormavel_models" square-array "$k" 32 "$work/cell" --fraction 0.19634954084936207 > /dev/null
"$build/ormavel_models" channel "$k" 32 "$work/walls" > /dev/null
for m in cell walls; do
  OMP_NUM_THREADS=2 "$build/ormavel" "$work/$m" > /dev/null 2>&1
done
/usr/bin/python3 - "$work" <<'PY'
import json, sys
def figures(name):
    s = json.load(open(f"{sys.argv[1]}/{name}/output_summary.json"))
    phases = s["run"]["phases"]
    setup = sum(p["seconds"] for p in phases if p["name"] in ("tree", "coarse levels", "near field",
                                                             "preconditioner set-up"))
    solving = sum(p["seconds"] for p in phases if p["name"].startswith("GMRES") or p["name"] == "right-hand side")
    solves = s["periodic"]["solve_iterations"] if "periodic" in s else [s["solver"]["iterations"]]
    n = s["sizes"]["elements"] if "elements" in s["sizes"] else s["sizes"]["nelem"]
    return n, solves, 1e6 * setup / n, 1e6 * solving / len(solves) / n
rows = {m: figures(m) for m in ("cell", "walls")}
for m, (n, its, setup, solve) in rows.items():
    print(f"{'periodic cell' if m == 'cell' else 'between walls':14s} {n:7d} elements, iterations {its}, "
          f"set-up {setup:.1f} us/element, one solve {solve:.1f} us/element")
c, w = rows["cell"], rows["walls"]
print(f"periodic / walls per element: set-up {c[2] / w[2]:.2f}, one solve {c[3] / w[3]:.2f}, "
      f"set-up and one solve {(c[2] + c[3]) / (w[2] + w[3]):.2f}")
PY
