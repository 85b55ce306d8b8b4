"""Whole-process timing of the model runs on the 290-pair benchmark helix.

The input is the one bench/compare_whole_process.py makes (the bdna
example's step table with 290 pairs, a 291-base sequence, the program's own
template file as ./DataSet.dat). The program must read its template file as
./DataSet.dat (CMake: -DSTRANDOR_DATASET:STRING=./DataSet.dat).

Five runs of the program, in turn, --runs times each after one warm-up run
of each: without --model; with --model m.cif --bases-only; with --model
m.cif; and without --model and with --model m.cif on one processor (the
run's affinity set to one processor the script may use, as `taskset -c`
does). Each run's wall time comes from the clock around it, its CPU time
(user + system) from the kernel's accounting of the finished child. Printed
per run: the median wall and CPU time, and the median of its wall times over
those of the run without --model on as many processors, taken run by run
(which holds when the machine's speed drifts). Every run must end with
status 0 and the model runs must write the same legacy files as the run
without --model.

Before each timed run the files the runs write (allatoms.pdb, double.hlx,
m.cif) are removed, outside the clock: every run writes new files, as a run
into a fresh directory does. A file replaced while the disk is still
writing it out costs the wait for that write, which says how fast the
benchmark's runs follow one another, not what the run costs.
--replace-files leaves them in place, each run replacing the last one's.
The figures are in docs/performance.md.

    /usr/bin/python3 bench/model_time.py PROGRAM --runs 31 [--replace-files]
"""

from __future__ import annotations

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from compare_whole_process import make_input  # noqa: E402


def timed_run(command: list[str], directory: pathlib.Path, cpus: set[int] | None) -> tuple[float, float, int]:
    """Wall seconds, CPU seconds and exit status of one run."""
    start = time.perf_counter()
    p = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL,
                         preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


WRITTEN = ("allatoms.pdb", "double.hlx", "m.cif")


def remove_written(directory: pathlib.Path) -> None:
    for name in WRITTEN:
        (directory / name).unlink(missing_ok=True)


def legacy_files(directory: pathlib.Path) -> dict:
    return {name: (directory / name).read_bytes() for name in ("allatoms.pdb", "double.hlx")}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--pairs", type=int, default=290)
    parser.add_argument("--replace-files", action="store_true",
                        help="leave the files of the run before in place, for each run to replace")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    one = {max(os.sched_getaffinity(0))}
    runs = {
        "without --model": ([program], None),
        "--model m.cif --bases-only": ([program, "--model", "m.cif", "--bases-only"], None),
        "--model m.cif": ([program, "--model", "m.cif"], None),
        "without --model, one processor": ([program], one),
        "--model m.cif, one processor": ([program, "--model", "m.cif"], one),
    }
    times: dict[str, list] = {name: [] for name in runs}
    with tempfile.TemporaryDirectory(prefix="strandor-model-time-") as d:
        directory = pathlib.Path(d)
        make_input(directory, args.pairs)
        reference = None
        for name, (command, cpus) in runs.items():
            if timed_run(command, directory, cpus)[2] != 0:
                print(f"{name}: the run did not end with status 0")
                return 1
            files = legacy_files(directory)
            if reference is None:
                reference = files
            elif files != reference:
                print(f"{name}: the legacy files differ from those of the run without --model")
                return 1
        for _ in range(args.runs):
            for name, (command, cpus) in runs.items():
                if not args.replace_files:
                    remove_written(directory)
                t = timed_run(command, directory, cpus)
                if t[2] != 0:
                    print(f"{name}: a run ended with status {t[2]}")
                    return 1
                times[name].append(t)

    written = "each replacing the files of the run before" if args.replace_files else "each writing new files"
    print(f"{args.pairs}-pair run, {args.runs} runs of each, in turn, {written}")
    print(f"{'':34}{'wall ms':>10}{'cpu ms':>10}{'x without':>11}")
    for name, rows in times.items():
        base = times["without --model, one processor" if name.endswith("one processor") else "without --model"]
        wall = statistics.median(r[0] for r in rows) * 1000
        cpu = statistics.median(r[1] for r in rows) * 1000
        ratio = statistics.median(r[0] / b[0] for r, b in zip(rows, base))
        print(f"{name:34}{wall:10.1f}{cpu:10.1f}{ratio:11.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
