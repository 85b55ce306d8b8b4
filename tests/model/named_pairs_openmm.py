#!/usr/bin/python3
"""OpenMM takes the models of `strandor --sequence` with named pairs.

Each named pair that closes in both strand orders (sequence_run_test's
table), in both orders, as pair 6 of GCGCG X CGCGCG in the first form it
closes in, plus the GATTACA duplexes of the usage examples: written as PDB by
the program, then openmm_check.check (amber14 + GBn2: a System with no
missing template, minimisation moving the heavy atoms at most 1.0 A).

    named_pairs_openmm.py STRANDOR [--one-order] [K/N]

With --one-order (the CTest test), each pair in one strand order, the orders
taken in turn down the list, and the DNA and hybrid GATTACA duplexes: each
minimisation takes some 25 s of two processors, and the full set is a
benchmark (docs/forms.md). With K/N, only the models whose place in the list
is K modulo N (the shards CTest runs side by side).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import openmm_check  # noqa: E402
from openmm import app  # noqa: E402

# name in the order base1.base2, name in the other order, base1, base2, form
PAIRS = [
    ("wobble", "wobble", "G", "U", "a-rna"),
    ("sheared", "sheared", "G", "A", "a-rna"),
    ("imino", "imino", "G", "A", "a-rna"),
    ("tHH", "tHH", "A", "A", "a-rna"),
    ("tWH", "tHW", "A", "A", "a-rna"),
    ("cWW", "cWW", "U", "U", "a-rna"),
    ("cWW", "cWW", "C", "A", "a-rna"),
    ("reverse-hoogsteen", "reverse-hoogsteen", "A", "U", "a-rna"),
    ("cWS", "cSW", "A", "C", "b-dna"),
    ("cHH", "cHH", "A", "G", "b-dna"),
    ("tWH", "tHW", "G", "G", "b-dna"),
    ("hoogsteen", "hoogsteen", "A", "U", "a-rna"),
    ("cWH", "cHW", "G", "G", "a-rna"),
    ("reverse-wc", "reverse-wc", "A", "U", "a-rna"),
]


def runs(one_order=False):
    for row, (name, other, b1, b2, form) in enumerate(PAIRS):
        for swapped in ((row % 2 == 1,) if one_order else (False, True)):
            one, two = (b2, b1) if swapped else (b1, b2)
            if form != "a-rna":
                one, two = one.replace("U", "T"), two.replace("U", "T")
            words = ["--sequence", "GCGCG" + one + "CGCGCG", "--partner", "CGCGCG" + two + "CGCGC",
                     "--form", form, "--pair", "6=" + (other if swapped else name)]
            yield "%s-%s%s-%s" % (form, one, two, (other if swapped else name)), words
    yield "gattaca", ["--sequence", "GATTACAGATTACAGATTAC"]
    yield "hybrid", ["--sequence", "GATTACAGATTACAGATTAC", "--partner", "GUAAUCUGUAAUCUGUAAUC"]
    if not one_order:
        yield "gauuaca", ["--sequence", "GAUUACAGAUUACAGAUUAC", "--form", "a-rna"]
        yield "nc", ["--sequence", "GCGGAGUCGC", "--pair", "4=wobble", "--pair", "6=sheared"]


def main(argv):
    strandor = os.path.abspath(argv[1])
    words = argv[2:]
    one_order = "--one-order" in words
    words = [w for w in words if w != "--one-order"]
    shard, shards = (int(v) for v in words[0].split("/")) if words else (0, 1)
    scratch = tempfile.mkdtemp(prefix="strandor-sequence-openmm-")
    forcefield = app.ForceField("amber14-all.xml", "implicit/gbn2.xml")
    failures = total = 0
    try:
        for index, (label, words) in enumerate(runs(one_order)):
            if index % shards != shard:
                continue
            path = os.path.join(scratch, label + ".pdb")
            run = subprocess.run([strandor] + words + ["--model", path], capture_output=True, text=True)
            total += 1
            if run.returncode != 0:
                print("%s: strandor ended with %d: %s  FAILED" % (label, run.returncode, run.stderr.strip()))
                failures += 1
                continue
            passed, line = openmm_check.check(path, forcefield)
            print(line, flush=True)
            failures += 0 if passed else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d of %d models passed" % (total - failures, total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
