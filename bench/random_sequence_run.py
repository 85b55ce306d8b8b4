#!/usr/bin/python3
"""The input of a legacy sequence-mode run of N pairs on a seeded random
sequence: sequence.ply (N + 1 random bases of A C G T, seeded with N, in
lines of 80) and a parameter file of N pairs with the bdna example's step
table for all sixteen steps.

    random_sequence_run.py N PARAMETER_FILE [PAIRS_OF_A_SECOND_FILE SECOND_FILE]

The optional second parameter file holds the same table under a header of
fewer pairs (the same sequence, read only so far).
"""
import random
import sys

STEPS = "".join("%s %s       %8.2f%8.2f%8.2f%8.2f%8.2f%8.2f\n" % (a, b, 0.01, 0.43, 36.0, 0.0, -1.14, 3.38)
                for a in "ACGT" for b in "ACGT")


def main(argv):
    n = int(argv[1])
    random.seed(n)
    seq = "".join(random.choice("ACGT") for _ in range(n + 1))
    with open("sequence.ply", "w") as f:
        f.write("".join(seq[i:i + 80] + "\n" for i in range(0, len(seq), 80)))
    with open(argv[2], "w") as f:
        f.write("%d 1 1\n" % n + STEPS)
    if len(argv) == 5:
        with open(argv[4], "w") as f:
            f.write("%d 1 1\n" % int(argv[3]) + STEPS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
