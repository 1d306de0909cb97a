#!/usr/bin/env bash
# Runs a fixed set of models with two builds of the program, on 1 and 2
# threads, and compares every output file byte for byte: the check that a
# rearrangement of the code changed no result.
#
#   bench/compare-outputs.sh BEFORE_BUILD AFTER_BUILD [--quick]
#
# BEFORE_BUILD and AFTER_BUILD are build folders holding ormavel (for
# example the one bench/build-previous.sh prints, and build/). The models are
# written by AFTER_BUILD's generator (so both programs read the same files):
# the bundled examples, the gallery's generated models, the Gmsh example
# through the importer (when meshio is installed), and the generator's
# models with every preconditioner, the automatic order and leaf size,
# beta 0, field points on a lattice (the grid file, the fast field), and
# arrays of 100 to 900 bodies. --quick leaves out the two largest.
#
# Two lines are not compared: the timing line of output.dat and the
# summary's "run" block (threads, times, peak memory). Everything else must
# agree to the byte. Prints one line per model and thread count, and exits
# non-zero when any file differs (the first differing line is shown).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bench/compare-outputs.sh BEFORE_BUILD AFTER_BUILD [--quick]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
quick=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-outputs.XXXXXX")
trap 'rm -rf "$work"' EXIT
models="$after/ormavel_models"

# name, then the generator's arguments (DIR stands for the folder), or
# "copy EXAMPLE", or "import EXAMPLE"; an optional third group replaces the
# third line of input.cnd (the preconditioner) or patches its first line.
cases=(
  "couette|copy couette"
  "poiseuille|copy poiseuille"
  "cylinder|copy cylinder"
  "cylinder-array|copy cylinder-array"
  "gmsh-rotor|import gmsh-rotor"
  "cavity-grid|cavity 400 DIR --grid 0.01 --beta 0"
  "porous-channel|random-channel 40 32 DIR --grid 0.01 --beta 0 --nodes-on-circle"
  "channel-precond0|channel 3 32 DIR|pc 0"
  "channel-precond1|channel 3 32 DIR|pc 1"
  "channel-auto|channel 4 24 DIR --grid 0.02|auto"
  "channel-beta0|channel 5 16 DIR --beta 0"
  "channel-100|channel 10 16 DIR --grid 40 20"
  "random-200|random-channel 200 16 DIR --seed 3"
  "channel-fastfield|channel 6 64 DIR --grid 0.004"
)
[ "$quick" = "--quick" ] || cases+=(
  "channel-900|channel 30 16 DIR"
  "channel-10k-elements|channel 10 96 DIR --grid 0.01"
)

make_model() {   # make_model DIR RECIPE EXTRA
  local dir=$1 recipe=$2 extra=$3
  mkdir -p "$dir"
  case "$recipe" in
    copy\ *) cp "$root/examples/${recipe#copy }/input.cnd" "$root/examples/${recipe#copy }/input.dat" "$dir/" ;;
    import\ *)
      local ex="$root/examples/${recipe#import }"
      /usr/bin/python3 -c 'import meshio' 2>/dev/null || return 1
      "$root/tools/ormavel-import" "$ex"/*.msh "$ex/conditions.toml" "$dir" > /dev/null ;;
    *)
      local args
      read -r -a args <<< "$recipe"
      "$models" "${args[@]/#DIR/$dir}" > /dev/null ;;
  esac
  case "$extra" in
    pc\ *) { head -n 2 "$dir/input.cnd"; echo "${extra#pc }"; } > "$dir/cnd" && mv "$dir/cnd" "$dir/input.cnd" ;;
    auto) awk 'NR == 1 { $1 = -1; $3 = -1; $4 = -1 } { print }' "$dir/input.cnd" > "$dir/cnd" && mv "$dir/cnd" "$dir/input.cnd" ;;
  esac
}

# The summary without its "run" block, the report without its timing line.
strip() {
  case "$1" in
    */output_summary.json) sed '/^  "run": {/,$d' "$1" ;;
    */output.dat) grep -v 'Total CPU time' "$1" ;;
    *) cat "$1" ;;
  esac
}

status=0
for c in "${cases[@]}"; do
  IFS='|' read -r name recipe extra <<< "$c"
  src=$work/$name/model
  if ! make_model "$src" "$recipe" "${extra:-}"; then
    echo "$name: skipped (its model could not be made here)"
    continue
  fi
  for threads in 1 2; do
    for side in before after; do
      d=$work/$name/$side-$threads
      cp -r "$src" "$d"
      bin=$before; [ $side = after ] && bin=$after
      OMP_NUM_THREADS=$threads "$bin/ormavel" "$d" > "$d/console.txt" 2> "$d/stderr.txt" || echo "exit $?" >> "$d/console.txt"
      grep -v 'Total CPU time\|Peak memory\|peak memory' "$d/console.txt" > "$d/console.cmp" || true
      grep -v 'progress:' "$d/stderr.txt" > "$d/stderr.cmp" || true
      rm "$d/console.txt" "$d/stderr.txt"
    done
    differ=()
    for f in $(cd "$work/$name/before-$threads" && ls); do
      a=$work/$name/before-$threads/$f
      b=$work/$name/after-$threads/$f
      if [ ! -e "$b" ]; then differ+=("$f (missing after)"); continue; fi
      if ! cmp -s <(strip "$a") <(strip "$b"); then
        differ+=("$f: $(diff <(strip "$a") <(strip "$b") | sed -n 2p | cut -c1-100 || true)")
      fi
    done
    for f in $(cd "$work/$name/after-$threads" && ls); do
      [ -e "$work/$name/before-$threads/$f" ] || differ+=("$f (new after)")
    done
    if [ ${#differ[@]} -eq 0 ]; then
      echo "$name, $threads thread(s): $(ls "$work/$name/after-$threads" | wc -l) files identical"
    else
      status=1
      echo "$name, $threads thread(s): DIFFERENT"
      printf '    %s\n' "${differ[@]}"
    fi
  done
done
exit $status
