#!/bin/sh
# Times strandor --sequence: one 10,000-pair full model of a random
# sequence (Python's random seeded with 32), then 1,000 twelve-pair builds
# of random sequences (the shell's RANDOM seeded with 32) from a shell loop.
# Usage: bench/sequence_time.sh STRANDOR   (run in a scratch directory)
set -e
S=$1
/usr/bin/python3 -c "import random; random.seed(32); print(''.join(random.choice('ACGT') for _ in range(10000)))" > seq10k.txt
/usr/bin/time -f "10000 pairs: %e s elapsed, %M KB" "$S" --sequence "$(cat seq10k.txt)" --model big.cif
cat > loop.sh <<'LOOP'
RANDOM=32; L=ACGT
for i in $(seq 1000); do
  s=""; for j in 1 2 3 4 5 6 7 8 9 10 11 12; do s=$s${L:$((RANDOM%4)):1}; done
  "$1" --sequence $s --model m$((i%10)).cif || exit 1
done
LOOP
/usr/bin/time -f "1000 twelve-pair builds: %e s elapsed" bash loop.sh "$S"
