#!/usr/bin/env bash
# Long helices through the model file: whole-process time and peak memory of
# sequence-mode bases-only mmCIF models of 10,000 and 20,000 pairs, a
# full-nucleotide one of 10,000 pairs, and a direct-mode bases-only mmCIF
# model of 100,000 pairs, each run measured with /usr/bin/time on one core.
#
#   bench/long_helices.sh PROGRAM TEMPLATE-FILE [WORK-DIR]
#
# PROGRAM reads its template file as ./DataSet.dat (the tests' build,
# build-tests/tests/strandor-under-test) or at the installed path; the
# template file is copied into the work folder either way.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
templates=$(realpath "$2")
work=${3:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
cp "$templates" DataSet.dat

# A random sequence of N + 1 bases in lines of 80, and the bdna example's
# step table under a header of N pairs.
make_sequence_run() {
  local n=$1
  /usr/bin/python3 "$bench_dir/random_sequence_run.py" "$n" "sequence-$n.loc"
}

make_direct_run() {
  local n=$1
  /usr/bin/python3 - "$n" <<'PY'
import random, sys
n = int(sys.argv[1])
random.seed(n)
with open("direct-%d.loc" % n, "w") as f:
    f.write("%d 0 1\n" % n)
    for _ in range(n):
        label = random.choice(["G C W WC", "C G W WC", "A T W WC", "T A W WC"])
        f.write(label.ljust(10) + "".join("%8.2f" % v for v in
                (0.01, 0.43, 36.0, 0.0, -1.14, 3.38, 0.0, 0.0, -10.0, 0.0, 0.0, 2.9)) + "\n")
PY
}

measure() {
  local what=$1
  shift
  /usr/bin/time -f "$what: %e s wall, %U s user, %M KB peak" taskset -c 0 "$program" "$@" >/dev/null 2>time.txt || true
  tail -n 1 time.txt
}

for n in 10000 20000; do
  make_sequence_run "$n"
  measure "sequence mode, $n pairs, bases only, mmCIF" "sequence-$n.loc" --model "bases-$n.cif" --bases-only
done
make_sequence_run 10000
measure "sequence mode, 10000 pairs, full nucleotides, mmCIF" sequence-10000.loc --model full-10000.cif
make_direct_run 100000
measure "direct mode, 100000 pairs, bases only, mmCIF" direct-100000.loc --model bases-100000.cif --bases-only
