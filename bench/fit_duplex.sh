#!/bin/sh
# strandor-fit on a 150-pair B-DNA duplex built by the program itself: the
# whole process timed by /usr/bin/time -v.
#   sh bench/fit_duplex.sh [BUILD-DIR]    (a build with tests; default build-tests)
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-tests}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$source_dir/data/DataSet.dat" .
sed 's/^12 1 1/150 1 1/' "$source_dir/examples/bdna/parameter.loc" > parameter.loc
# 151 bases (the last step places the last pair), 50 to a line.
seq="CGCGAATTCGCGATGCATGCAAGCTTGGCCAATTGCGCATATCGATCGGC"
printf '%s\n%s\n%s\nA\n' "$seq" "$seq" "$seq" > sequence.ply
"$build/tests/strandor-under-test" > /dev/null
# Strand I (residues 1-150) as chain A, strand II as chain B.
awk '/^ATOM/ { c = substr($0, 23, 4) + 0 <= 150 ? "A" : "B"; print substr($0, 1, 21) c substr($0, 23) } END { print "END" }' \
  allatoms.pdb > duplex150.pdb
/usr/bin/time -v "$build/src/strandor-fit" --templates DataSet.dat -o fit.loc --report report.txt duplex150.pdb \
  2> time.txt
grep -E "^(floor|pairs|whole model|full model)" report.txt
grep -E 'Elapsed|Maximum resident' time.txt
