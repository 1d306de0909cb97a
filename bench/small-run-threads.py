#!/usr/bin/python3
"""The whole program on small models, one thread against two: wall-clock
time end to end, every phase of the summary, the peak memory.

    bench/small-run-threads.py [--reps N] [--cores A,B] [LABEL=BUILD ...]

Each BUILD is a build folder holding ormavel (default: build). The models are
written by the first build's generator: the channel of 10 x 10 cylinders of
96 elements and 600 random cylinders of 16 elements in a closed box (each
about 10^4 elements), with the tolerance the generator writes (1e-8) and
with 1e-6. Every round runs every model on 1 and 2 threads with every build,
in turn, so that the load of a shared machine falls on all of them alike;
the table shows medians over the rounds. Runs are pinned to two processors
(--cores, default 11,12: pick two that `top` shows idle), so the 1-thread run
has the same processor as one of the two.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MODELS = [("channel", ["channel", "10", "96"]), ("cloud", ["cloud", "600", "16"])]


def write_models(generator, root):
    dirs = []
    for name, args in MODELS:
        base = os.path.join(root, name)
        subprocess.run([generator, *args, base], check=True, stdout=subprocess.DEVNULL)
        for tol in ("1e-8", "1e-6"):
            d = f"{base}-{tol}"
            shutil.copytree(base, d)
            cnd = os.path.join(d, "input.cnd")
            lines = open(cnd).read().split("\n")
            first = lines[0].split()
            first[4] = tol
            lines[0] = " ".join(first)
            open(cnd, "w").write("\n".join(lines))
            dirs.append(d)
    return dirs


def run_once(program, model, threads, cores, work):
    run = tempfile.mkdtemp(dir=work)
    for f in ("input.cnd", "input.dat"):
        shutil.copy(os.path.join(model, f), run)
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    t0 = time.monotonic()
    subprocess.run(["taskset", "-c", cores, program], cwd=run, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - t0
    summary = json.load(open(os.path.join(run, "output_summary.json")))
    shutil.rmtree(run)
    phases = {}
    for p in summary["run"]["phases"]:
        name = "GMRES" if p["name"].startswith("GMRES cycle") else p["name"]
        phases[name] = phases.get(name, 0.0) + p["seconds"]
    return {"wall": wall, "peak": summary["run"]["peak_memory_bytes"], "phases": phases,
            "iterations": summary["solver"]["iterations"]}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--cores", default="11,12")
    ap.add_argument("builds", nargs="*", default=["build"])
    a = ap.parse_args()
    builds = [b.split("=", 1) if "=" in b else (b, b) for b in a.builds]
    work = tempfile.mkdtemp(prefix="small-run-threads.")
    try:
        models = write_models(os.path.join(builds[0][1], "ormavel_models"), work)
        results = {}
        for _ in range(a.reps):
            for m in models:
                for threads in (1, 2):
                    for label, build in builds:
                        r = run_once(os.path.abspath(os.path.join(build, "ormavel")), m, threads, a.cores, work)
                        results.setdefault((m, threads, label), []).append(r)
        for m in models:
            print(f"\n{os.path.basename(m)} ({results[(m, 1, builds[0][0])][0]['iterations']} iterations)")
            head = "".join(f" | {label + ' 1t':>10} {label + ' 2t':>10} {'x':>5}" for label, _ in builds)
            print(f"{'':24}{head}")
            rows = ["whole run"] + list(results[(m, 1, builds[0][0])][0]["phases"])
            for row in rows + ["peak MB"]:
                line = f"{row:24}"
                for label, _ in builds:
                    vals = []
                    for threads in (1, 2):
                        rs = results[(m, threads, label)]
                        if row == "whole run":
                            vals.append(statistics.median(r["wall"] for r in rs))
                        elif row == "peak MB":
                            vals.append(statistics.median(r["peak"] for r in rs) / 1e6)
                        else:
                            vals.append(statistics.median(r["phases"].get(row, 0.0) for r in rs) * 1e3)
                    unit = 1.0 if row != "whole run" else 1.0
                    ratio = vals[0] / vals[1] if vals[1] > 0 else 0.0
                    fmt = "{:10.3f}" if row == "whole run" else "{:10.1f}"
                    line += " | " + fmt.format(vals[0] * unit) + " " + fmt.format(vals[1] * unit) + f" {ratio:5.2f}"
                print(line)
        print("\nwhole run in s (wall clock of the process), phases in ms; medians of", a.reps, "rounds")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
