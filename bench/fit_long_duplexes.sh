#!/usr/bin/env bash
# strandor-fit on long B-DNA duplexes built by the program itself (sequence
# mode, a random sequence, the model file as PDBx/mmCIF with every atom):
# the fit's whole process, its fit and its rebuild on the model path,
# timed by /usr/bin/time on one core, for each pair count given.
#
#   bench/fit_long_duplexes.sh BUILD-DIR [PAIRS ...]    (default 150 1000 2500)
#
# BUILD-DIR: a build with tests (build-tests): its tests/strandor-under-test
# builds the duplexes, its src/strandor-fit fits them.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
shift
counts=("$@")
if [ ${#counts[@]} -eq 0 ]; then counts=(150 1000 2500); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$source_dir/data/DataSet.dat" .
printf 'pairs  seconds  peak-MB  report\n'
for n in "${counts[@]}"; do
  /usr/bin/python3 - "$n" <<'PY'
import random, sys
n = int(sys.argv[1])
random.seed(n)
seq = "".join(random.choice("ACGT") for _ in range(n + 1))
with open("sequence.ply", "w") as f:
    f.write("".join(seq[i:i + 80] + "\n" for i in range(0, len(seq), 80)))
steps = "".join("%s %s       %8.2f%8.2f%8.2f%8.2f%8.2f%8.2f\n" % (a, b, 0.01, 0.43, 36.0, 0.0, -1.14, 3.38)
                for a in "ACGT" for b in "ACGT")
with open("duplex.loc", "w") as f:
    f.write("%d 1 1\n" % n + steps)
PY
  rm -f duplex.cif
  "$build/tests/strandor-under-test" duplex.loc --model duplex.cif > /dev/null 2>&1 || true
  taskset -c 0 /usr/bin/time -f '%e %M' -o time.txt "$build/src/strandor-fit" --templates DataSet.dat \
    -o fit.loc --report report.txt duplex.cif
  read -r seconds kb < time.txt
  printf '%5d  %7s  %7d  %s\n' "$n" "$seconds" $((kb / 1024)) "$(grep -E '^(whole|full) model' report.txt | tr -s ' ' | paste -sd ';')"
done
