#!/usr/bin/python3
"""Rebuild a bundled example with the program and measure it against its
reference structure: the figures its README states, each with its target.

usage: measure_examples.py PROGRAM DATASET EXAMPLES_DIR REFERENCE_DIR TOOLS_DIR EXAMPLE
"""

import os
import sys

program_path, dataset, examples, references, tools, example = sys.argv[1:7]
sys.path.insert(0, tools)
import strandor_fit as fit  # noqa: E402

program = fit.Program(program_path, dataset)
failures = []


def check(what, value, low, high):
    ok = low <= value <= high
    print("%-58s %7.3f  (target %s to %s)  %s" % (what, value, low, high, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(what)


def build(folder, sequence_text=None):
    directory = os.path.join(examples, folder)
    with open(os.path.join(directory, "parameter.loc")) as handle:
        parameters = handle.read()
    if sequence_text is None and os.path.exists(os.path.join(directory, "sequence.ply")):
        with open(os.path.join(directory, "sequence.ply")) as handle:
            sequence_text = handle.read()
    return parameters, program.build(parameters, sequence_text)


def reference(name):
    return fit.read_atoms(os.path.join(references, name))[0]


def duplex_rmsd(model, ref, npair, expected_atoms):
    p, q, _ = fit.matched(model, ref, fit.duplex_map(npair))
    # Every compared atom of the reference must have its partner in the model.
    if len(p) != expected_atoms:
        print("matched %d atoms, expected %d  FAILED" % (len(p), expected_atoms))
        failures.append("atoms matched")
    return fit.superposed_rmsd(p, q)


def pair_alone(model, npair, pair, ref, residues):
    """Pair `pair` of the duplex superposed alone on two reference residues."""
    residue_map = {pair: residues[0], 2 * npair + 1 - pair: residues[1]}
    p, q, _ = fit.matched(model, ref, residue_map)
    return fit.superposed_rmsd(p, q)


def closest_within_pair(model, npair, pair):
    return fit.closest_heavy_contact(model, pair, 2 * npair + 1 - pair)


try:
    if example == "bdna":
        _, model = build("bdna")
        # 12 pairs: 24 C1' and 228 base heavy atoms (C:8, G:11, A:10, T:9 of them).
        check("bdna: RMSD to fibre B-DNA CGCGAATTCGCG",
              duplex_rmsd(model, reference("fiber-bdna-12-base.pdb"), 12, 252), 0.0, 0.3)
        # The same step table builds any sequence: all sixteen steps at once.
        parameters, _ = build("bdna")
        twenty = parameters.replace("12 1 1", "20 1 1", 1)
        model = program.build(twenty, "GCAACAGATCCGCTGGTTAC A\n")
        check("bdna table: RMSD to fibre B-DNA GCAACAGATCCGCTGGTTAC",
              duplex_rmsd(model, reference("fiber-bdna-20-base.pdb"), 20, 420), 0.0, 0.3)
        # The direct-mode file strandor-fit writes for the same fibre.
        with open(os.path.join(examples, "bdna", "fitted.loc")) as handle:
            model = program.build(handle.read())
        check("bdna fitted.loc (direct mode): RMSD to fibre B-DNA CGCGAATTCGCG",
              duplex_rmsd(model, reference("fiber-bdna-12-base.pdb"), 12, 252), 0.0, 0.02)
    elif example == "arna":
        _, model = build("arna")
        check("arna: RMSD to fibre A-RNA CGCGAAUUCGCG",
              duplex_rmsd(model, reference("fiber-arna-12-base.pdb"), 12, 248), 0.0, 0.02)
    elif example == "noncanonical":
        _, model = build("noncanonical")
        srl = reference("srl-430d-base.pdb")
        n = 7
        # Pair 2 is A17.G14 (Hoogsteen/sugar edge, trans), pair 4 U11.A20.
        check("noncanonical: sheared A17.G14 alone vs 430D",
              pair_alone(model, n, 2, srl, (17, 14)), 0.0, 0.5)
        check("noncanonical: reverse Hoogsteen U11.A20 alone vs 430D",
              pair_alone(model, n, 4, srl, (11, 20)), 0.0, 0.5)
        # Pair 6 is the G.U wobble: G on strand I (residue 6), U residue 9.
        check("noncanonical: wobble G O6 - U N3",
              fit.distance(model, (6, "O6"), (9, "N3")), 2.7, 3.1)
        check("noncanonical: wobble G N1 - U O2",
              fit.distance(model, (6, "N1"), (9, "O2")), 2.7, 3.1)
        for pair in range(1, n + 1):
            check("noncanonical: pair %d closest heavy atoms of its bases" % pair,
                  closest_within_pair(model, n, pair), 2.6, 99.0)
    else:
        failures.append("no such example: " + example)
finally:
    program.close()

sys.exit(1 if failures else 0)
