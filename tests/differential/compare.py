"""Two builds of the program against each other on generated runs.

Every case of generate.py is laid out twice, in two fresh directories, and
run once by each program. The two runs must agree byte for byte: standard
output, standard error, exit status, and every file and folder left in the
directory (what was written, created or left alone). A case that differs is
named on the console and, if its number is below --keep-first, kept under
--keep (both directories, with the words in `args`); the exit status is 1
when any case differs.

    /usr/bin/python3 tests/differential/compare.py --old OLD --new NEW \
        --templates data/DataSet.dat tests/golden/*/DataSet.dat --cases 3000

Both programs must read their template file as ./DataSet.dat (CMake:
-DSTRANDOR_DATASET:STRING=./DataSet.dat).
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import generate  # noqa: E402

TIMEOUT = 120  # seconds a run may take


def snapshot(directory: pathlib.Path) -> dict[str, bytes | None]:
    """Every entry under the directory: a file's bytes, None for a folder."""
    out: dict[str, bytes | None] = {}
    for path in sorted(directory.rglob("*")):
        name = str(path.relative_to(directory))
        if path.is_symlink():
            out[name] = b"symlink " + os.readlink(path).encode()
        elif path.is_dir():
            out[name] = None
        else:
            out[name] = path.read_bytes()
    return out


def run(program: str, case: generate.Case, directory: pathlib.Path) -> tuple:
    case.write(directory)
    try:
        p = subprocess.run([program, *case.words], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
        result = (p.stdout, p.stderr, p.returncode)
    except subprocess.TimeoutExpired:
        result = (b"", b"", "timeout")
    return result + (snapshot(directory),)


def lines_kept_in_order(old: bytes, new: bytes) -> bool:
    """Every line of the old text stands in the new one, in the same order."""
    rest = iter(new.splitlines())
    return all(any(line == n for n in rest) for line in old.splitlines())


def first_difference(old: tuple, new: tuple, help_text: bool = False, version: str | None = None) -> str | None:
    for what, a, b in zip(("standard output", "standard error", "exit status"), old[:3], new[:3]):
        # The usage text of the program under test may list options the base
        # program lacks: it keeps every line of the base's, in order, and may
        # add lines between them.
        if help_text and what == "standard output" and lines_kept_in_order(a, b):
            continue
        # --version gives each program's own version: the new one's is the
        # project's.
        if version is not None and what == "standard output" and a.startswith(b"Strandor version ") \
                and b == f"Strandor version {version}\n".encode():
            continue
        if a != b:
            return f"{what} differs" + (f": {a} against {b}" if what == "exit status" else "")
    if old[3].keys() != new[3].keys():
        return f"files differ: {sorted(old[3].keys() ^ new[3].keys())}"
    for name in old[3]:
        if old[3][name] != new[3][name]:
            return f"file {name} differs"
    return None


def compare_case(index: int, args, bases: list[str], scratch: pathlib.Path) -> tuple[int, str, object, str | None]:
    case = generate.make_case(args.seed, index, bases)
    work = pathlib.Path(tempfile.mkdtemp(prefix=f"case-{index}-", dir=scratch))
    try:
        old = run(args.old, case, work / "old")
        new = run(args.new, case, work / "new")
        difference = first_difference(old, new, help_text=case.words in (["--help"], ["-h"]),
                                      version=args.version if case.words == ["--version"] else None)
        if difference and args.keep and index < args.keep_first:
            kept = args.keep / str(index)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(work, kept, symlinks=True)
            (kept / "args").write_text("".join(w + "\n" for w in case.words))
        return index, case.what, old[2], difference
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--old", required=True, help="the program every output must match")
    parser.add_argument("--new", required=True, help="the program under test")
    parser.add_argument("--templates", type=pathlib.Path, nargs="+", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", type=int, default=3000)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--keep", type=pathlib.Path, help="where cases that differ are kept")
    parser.add_argument("--version", help="the version the program under test gives (default: the old one's)")
    parser.add_argument("--keep-first", type=int, default=200,
                        help="only cases numbered below this are kept (default 200)")
    args = parser.parse_args()
    for program in (args.old, args.new):
        if not os.access(program, os.X_OK):
            print(f"no program {program}")
            return 1
    args.old = os.path.abspath(args.old)
    args.new = os.path.abspath(args.new)
    bases = generate.template_bases(args.templates)

    statuses: collections.Counter = collections.Counter()
    differences = []
    with tempfile.TemporaryDirectory(prefix="strandor-differential-") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(compare_case, i, args, bases, pathlib.Path(scratch)) for i in range(args.cases)]
            for f in concurrent.futures.as_completed(futures):
                index, what, status, difference = f.result()
                statuses[status] += 1
                if difference:
                    differences.append((index, what, difference))
    for index, what, difference in sorted(differences):
        print(f"case {index} ({what}): {difference}")
    shown = ", ".join(f"{n} with status {s}" for s, n in sorted(statuses.items(), key=lambda kv: str(kv[0])))
    print(f"seed {args.seed}: {args.cases} cases ({shown})")
    print(f"differential: {args.cases - len(differences)} passed, {len(differences)} failed")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
