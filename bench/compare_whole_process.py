"""Whole-process timing of two builds of the program on the 290-pair run.

The input is the one bench/helix_benchmark.cpp builds: the bdna example's
step table with the pair count raised to 290 (sequence mode) and a sequence
of 291 bases (CGCGAATTCGCG repeated, in records of 60 letters), with the
program's own template file as ./DataSet.dat. Both programs must read their
template file as ./DataSet.dat (CMake: -DSTRANDOR_DATASET:STRING=./DataSet.dat).

The two programs run in turn, old then new, --runs times each after one
warm-up run of each, every run in the same directory with the same input.
Each run's wall time comes from the clock around it, its CPU time (user +
system) from the kernel's accounting of the finished child. Printed: the
median of each program's times, and the median of the ratios old/new of the
runs taken pair by pair (which holds when the machine's speed drifts).

    /usr/bin/python3 bench/compare_whole_process.py --old OLD --new NEW --runs 41
"""

from __future__ import annotations

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def make_input(directory: pathlib.Path, pairs: int) -> None:
    example = (ROOT / "examples" / "bdna" / "parameter.loc").read_text().split("\n", 1)[1]
    (directory / "parameter.loc").write_text(f"{pairs} 1 1\n" + example)
    unit = "CGCGAATTCGCG"
    sequence = (unit * (pairs // len(unit) + 2))[: pairs + 1]
    (directory / "sequence.ply").write_text("".join(sequence[i:i + 60] + "\n" for i in range(0, len(sequence), 60)))
    shutil.copy(ROOT / "data" / "DataSet.dat", directory / "DataSet.dat")


def timed_run(program: str, directory: pathlib.Path) -> tuple[float, float, int]:
    """Wall seconds, CPU seconds and exit status of one run."""
    start = time.perf_counter()
    p = subprocess.Popen([program], cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, p.returncode


def outputs(program: str, directory: pathlib.Path) -> tuple:
    p = subprocess.run([program], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True)
    files = {name: (directory / name).read_bytes() for name in ("allatoms.pdb", "double.hlx")}
    return p.stdout, p.stderr, p.returncode, files


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--runs", type=int, default=41)
    parser.add_argument("--pairs", type=int, default=290)
    args = parser.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)

    with tempfile.TemporaryDirectory(prefix="strandor-speed-") as d:
        directory = pathlib.Path(d)
        make_input(directory, args.pairs)
        if outputs(old, directory) != outputs(new, directory):
            print("the two programs do not give the same console, files and status on this input")
            return 1
        timed_run(old, directory)
        timed_run(new, directory)
        rows = []
        for _ in range(args.runs):
            o = timed_run(old, directory)
            n = timed_run(new, directory)
            if o[2] != 0 or n[2] != 0:
                print(f"a run ended with status {o[2]} (old) or {n[2]} (new)")
                return 1
            rows.append((o, n))

    def median(values):
        return statistics.median(values)

    print(f"{args.pairs}-pair run, {args.runs} runs of each program, alternating")
    print(f"{'':28}{'old':>10}{'new':>10}{'old/new':>10}")
    for k, what in ((0, "wall ms, median"), (1, "cpu ms (user+sys), median")):
        o = median(r[0][k] for r in rows) * 1000
        n = median(r[1][k] for r in rows) * 1000
        ratio = median(r[0][k] / r[1][k] for r in rows if r[1][k] > 0)
        print(f"{what:28}{o:10.1f}{n:10.1f}{ratio:10.2f}")
    ratios = sorted(r[0][0] / r[1][0] for r in rows)
    print(f"wall ratio old/new: min {ratios[0]:.2f}, median {median(ratios):.2f}, max {ratios[-1]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
