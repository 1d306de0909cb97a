#!/usr/bin/python3
"""The Python module against the program, in one run:

1. a large model (the generator's channel of 25 x 25 cylinders of 160
   elements, 100,600 elements): ormavel.solve from Python against the
   program on the same folder, each run in turn;
2. a sweep's small model (the channel of 10 x 10 cylinders of 12 elements,
   1,800 elements, every cylinder's drag within 1e-3 of 128 elements per
   cylinder): the program's run against ormavel.solve in a loop, with the
   program's controls and with controls for a small model (tolerance 1e-6,
   the expansion order chosen from it), and where a solve's time goes.

    bench/python_bench.py BUILD [--threads N] [--repeat R] [--small-only]

BUILD holds ormavel, ormavel_models and python/ormavel. Times are wall
seconds, the fastest of R runs (default 3 for the large model, 15 for the
small); the ratios are of the fastest runs."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--threads", type=int, default=2)
parser.add_argument("--repeat", type=int, default=0)
parser.add_argument("--small-only", action="store_true")
args = parser.parse_args()
build = os.path.abspath(args.build)
sys.path.insert(0, os.path.join(build, "python"))
import ormavel  # noqa: E402

warnings.simplefilter("ignore", ormavel.Warning)
ormavel.set_threads(args.threads)
work = tempfile.mkdtemp(prefix="python-bench.")


def generate(name, *sizes):
    folder = os.path.join(work, name)
    subprocess.run([os.path.join(build, "ormavel_models"), "channel", *map(str, sizes), folder], check=True,
                   capture_output=True)
    return folder


def program_seconds(folder):
    t = time.perf_counter()
    subprocess.run([os.path.join(build, "ormavel"), folder], check=True, capture_output=True,
                   env=dict(os.environ, OMP_NUM_THREADS=str(args.threads)))
    return time.perf_counter() - t


def solve_seconds(model, **controls):
    t = time.perf_counter()
    r = ormavel.solve(model, **controls)
    return time.perf_counter() - t, r


def phases(r):
    total = r.summary["run"]["wall_seconds"]
    parts = {}
    for p in r.summary["run"]["phases"]:
        name = "GMRES" if p["name"].startswith("GMRES") else p["name"]
        parts[name] = parts.get(name, 0.0) + p["seconds"]
    return ", ".join(f"{k} {1e3 * v:.1f} ms" for k, v in parts.items() if v >= 5e-4) + f" (run {1e3 * total:.1f} ms)"


print(f"threads: {args.threads}")
if not args.small_only:
    folder = generate("large", 25, 160)
    read_t = time.perf_counter()
    model = ormavel.Model.read(folder)
    read_t = time.perf_counter() - read_t
    repeat = args.repeat or 3
    program, module = [], []
    for _ in range(repeat):
        program.append(program_seconds(folder))
        module.append(solve_seconds(model)[0])
    p, m = min(program), min(module)
    print(f"large model, {model.nelem} elements: program {p:.2f} s, ormavel.solve {m:.2f} s "
          f"(ratio {m / p:.3f}); Model.read {read_t:.2f} s (with it {(m + read_t) / p:.3f})")

folder = generate("small", 10, 12)
model = ormavel.Model.read(folder)
repeat = args.repeat or 15
program = [program_seconds(folder) for _ in range(repeat)]
with open(os.path.join(folder, "output_summary.json")) as f:
    program_run = json.load(f)["run"]["wall_seconds"]
print(f"small model, {model.nelem} elements: program {1e3 * min(program):.1f} ms a run "
      f"({1e3 * program_run:.1f} ms inside it)")
for label, controls in (("the program's controls", {}), ("tol 1e-6, nexp -1", {"tol": 1e-6, "nexp": -1})):
    times, r = zip(*[solve_seconds(model, **controls) for _ in range(repeat)])
    best = min(times)
    # The module's own part: the arrays in and out, the summary's parsing.
    outside = min(t - x.summary["run"]["wall_seconds"] for t, x in zip(times, r))
    print(f"  ormavel.solve, {label}: {1e3 * best:.1f} ms a solve (ratio {best / min(program):.3f}), "
          f"{r[-1].iterations} iterations, outside the run {1e3 * outside:.2f} ms")
    print(f"    {phases(r[-1])}")

shutil.rmtree(work)
