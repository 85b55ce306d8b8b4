#!/usr/bin/env bash
# A long helix built from the standard frame's parameters (--steps) against
# the same helix built from the legacy parameter file: whole-process wall
# time and peak memory on one core, full nucleotides and bases only.
#
#   bench/steps_time.sh STRANDOR STRANDOR-FIT TEMPLATE-FILE [PAIRS [RUNS [WORK-DIR]]]
#
# The legacy run is sequence mode on a seeded random sequence of PAIRS + 1
# bases (default 10,000 pairs) with the bdna example's step table, as in
# bench/long_helices.sh. The bases-only model of its first 1,000 pairs is
# analysed by strandor-fit --standard, and the standard file of the same
# helix is made
# from that analysis: every pair of a kind (A-T, T-A, G-C, C-G) and every
# step of a kind (the sixteen pairs of kinds) takes the mean of its kind's
# values, so that, as in the legacy file, a step of a kind is the same step
# wherever it stands. Both models are then built RUNS times (default 5),
# alternately, each run pinned to processor 0 (taskset -c 0); the script
# prints each run and the medians, and how far apart the two full models'
# base atoms and C1' lie (superposed as a whole).
#
# STRANDOR reads its template file as ./DataSet.dat (a build configured
# with -DSTRANDOR_DATASET:STRING=./DataSet.dat) or at the installed path;
# the template file is copied into the work folder either way.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
fit=$(realpath "$2")
templates=$(realpath "$3")
pairs=${4:-10000}
runs=${5:-5}
work=${6:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
cp "$templates" DataSet.dat

# Its first 1,000 pairs (analysed.loc) for the analysis: a model must lie
# within 9999 A of the origin for strandor-fit to read it, and every kind of
# pair and of step is among them.
/usr/bin/python3 "$bench_dir/random_sequence_run.py" "$pairs" legacy.loc "$(( pairs < 1000 ? pairs : 1000 ))" analysed.loc

"$program" analysed.loc --model analysed.cif --bases-only > /dev/null
"$fit" --standard analysed.par analysed.cif

/usr/bin/python3 - <<'PY'
from collections import defaultdict
import sys
analysed = [line.split() for line in open("analysed.par").read().splitlines()[3:]]
sequence = "".join(c for c in open("sequence.ply").read() if c in "ACGT")
rows = [[b + "-" + {"A": "T", "T": "A", "G": "C", "C": "G"}[b]] for b in sequence[:-1]]
pair_sum, pair_n = defaultdict(lambda: [0.0] * 6), defaultdict(int)
step_sum, step_n = defaultdict(lambda: [0.0] * 6), defaultdict(int)
for i, r in enumerate(analysed):
    values = [float(v) for v in r[1:13]]
    pair_n[r[0]] += 1
    pair_sum[r[0]] = [a + b for a, b in zip(pair_sum[r[0]], values[:6])]
    if i > 0:
        kind = (analysed[i - 1][0], r[0])
        step_n[kind] += 1
        step_sum[kind] = [a + b for a, b in zip(step_sum[kind], values[6:])]
with open("same.par", "w") as f:
    f.write("%4d base-pairs\n   0  ***local base-pair & step parameters***\n" % len(rows))
    f.write("    the mean of each kind of pair and of step of analysed.par\n")
    for i, r in enumerate(rows):
        pair = [v / pair_n[r[0]] for v in pair_sum[r[0]]]
        step = [0.0] * 6 if i == 0 else [v / step_n[(rows[i - 1][0], r[0])] for v in step_sum[(rows[i - 1][0], r[0])]]
        f.write(r[0] + " " + "".join("%10.4f" % v for v in pair + step) + "\n")
PY

measure() {
  local what=$1
  shift
  /usr/bin/time -f "%e %M" -o time.txt taskset -c 0 "$program" "$@" > /dev/null 2> stderr.txt
  read -r wall peak < time.txt
  echo "$what $wall $peak"
}

: > times.txt
for ((k = 1; k <= runs; ++k)); do
  rm -f legacy-full.cif steps-full.cif legacy-bases.cif steps-bases.cif
  measure legacy-full legacy.loc --model legacy-full.cif | tee -a times.txt
  measure steps-full --steps same.par --model steps-full.cif | tee -a times.txt
  measure legacy-bases legacy.loc --model legacy-bases.cif --bases-only | tee -a times.txt
  measure steps-bases --steps same.par --model steps-bases.cif --bases-only | tee -a times.txt
done

/usr/bin/python3 - "$pairs" <<'PY'
import statistics, sys
import gemmi
import numpy as np
times = {}
for line in open("times.txt"):
    what, wall, peak = line.split()
    times.setdefault(what, []).append((float(wall), int(peak)))
print("%s pairs, whole process on one core (median of %d runs):" % (sys.argv[1], len(times["steps-full"])))
for what in ("legacy-full", "steps-full", "legacy-bases", "steps-bases"):
    walls = [w for w, _ in times[what]]
    print("  %-13s %.2f s (%.2f-%.2f), peak %d MB" % (what, statistics.median(walls), min(walls), max(walls),
                                                    max(p for _, p in times[what]) // 1024))
for kind in ("full", "bases"):
    ratios = [s[0] / l[0] for l, s in zip(times["legacy-" + kind], times["steps-" + kind])]
    print("  --steps against the legacy file, %s: %.2fx (run by run %.2f-%.2f)" %
          (kind, statistics.median(ratios), min(ratios), max(ratios)))

def atoms(path, base_only):
    st = gemmi.read_structure(path)
    out = {}
    for ch in st[0]:
        for r in ch:
            for a in r:
                backbone = "'" in a.name and a.name != "C1'" or a.name in ("P", "OP1", "OP2")
                if a.element.name != "H" and not (base_only and backbone):
                    out[(ch.name, r.seqid.num, a.name)] = np.array(a.pos.tolist())
    return out

def rmsd(x, y):
    xc, yc = x - x.mean(0), y - y.mean(0)
    u, s, vt = np.linalg.svd(xc.T @ yc)
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1, 1, d]) @ vt
    return np.sqrt(((xc @ r - yc) ** 2).sum(1).mean())

# Ten pairs at a time (a long helix's small differences of mean step add up
# along it, as any two builds of one helix from rounded values do).
n = int(sys.argv[1])
for label, base_only in (("bases and C1'", True), ("every heavy atom", False)):
    a, b = atoms("legacy-full.cif", base_only), atoms("steps-full.cif", base_only)
    by_residue = {}
    for k in set(a) & set(b):
        by_residue.setdefault(k[:2], []).append(k)
    windows = []
    for first in range(1, n - 8, 10):
        keys = []
        for i in range(first, first + 10):
            keys += by_residue.get(("A", i), []) + by_residue.get(("B", n + 1 - i), [])
        windows.append(rmsd(np.array([a[k] for k in keys]), np.array([b[k] for k in keys])))
    print("  the two full models ten pairs at a time, %s: RMSD median %.3f A, largest %.3f A" %
          (label, statistics.median(windows), max(windows)))
PY
