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
  /usr/bin/python3 "$source_dir/bench/random_sequence_run.py" "$n" duplex.loc
  rm -f duplex.cif
  "$build/tests/strandor-under-test" duplex.loc --model duplex.cif > /dev/null 2>&1 || true
  taskset -c 0 /usr/bin/time -f '%e %M' -o time.txt "$build/src/strandor-fit" --templates DataSet.dat \
    -o fit.loc --report report.txt duplex.cif
  read -r seconds kb < time.txt
  printf '%5d  %7s  %7d  %s\n' "$n" "$seconds" $((kb / 1024)) "$(grep -E '^(whole|full) model' report.txt | tr -s ' ' | paste -sd ';')"
done
