#!/usr/bin/python3
"""Fit Strandor's step and pair parameters to a reference structure.

The program describes a helix in its own conventions: every pair is built in
its pair frame (origin midway between the two reference atoms, y from the
second base's reference atom to the first's, z along the mean base normal)
and stacked by the helical screw its step parameters convert to. Rather than
re-deriving those conventions, this tool runs the program itself and adjusts
the parameters until the model fits the reference after optimal superposition.

Comparisons use the base heavy atoms and C1', matched by residue number and
atom name. Parameter files carry two decimals, so every reported figure is
measured on the model built from the rounded values actually written.

Needs numpy (Debian: python3-numpy); run with /usr/bin/python3.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

STEP_NAMES = ("tilt", "roll", "twist", "shift", "slide", "rise")
PAIR_NAMES = ("buckle", "opening", "propeller", "stagger", "shear", "stretch")


# --- structures -----------------------------------------------------------

def normalise_name(name):
    """Atom names compared across files: trimmed, '*' spelled as a prime."""
    return name.strip().replace("*", "'")


def read_atoms(path):
    """ATOM/HETATM records as {(residue number, atom name): xyz} and
    {residue number: residue name}."""
    atoms, residues = {}, {}
    with open(path) as handle:
        for line in handle:
            if not line.startswith(("ATOM", "HETATM")):
                continue
            name = normalise_name(line[12:16])
            resname = line[17:21].strip()
            resnum = int(line[22:26])
            xyz = np.array([float(line[30:38]), float(line[38:46]), float(line[46:54])])
            atoms[(resnum, name)] = xyz
            residues[resnum] = resname
    return atoms, residues


def is_compared(name):
    """Base heavy atoms and C1'."""
    return not name.startswith("H") and (name == "C1'" or "'" not in name)


def matched(model, reference, residue_map):
    """Coordinates of the compared atoms present in both, model residue m
    against reference residue residue_map[m]."""
    p, q, names = [], [], []
    for (resnum, name), xyz in sorted(model.items()):
        if resnum not in residue_map or not is_compared(name):
            continue
        key = (residue_map[resnum], name)
        if key in reference:
            p.append(xyz)
            q.append(reference[key])
            names.append((resnum, name))
    return np.array(p), np.array(q), names


def superposed_rmsd(p, q):
    """RMSD of p onto q after the optimal rigid superposition (Kabsch)."""
    pc = p - p.mean(axis=0)
    qc = q - q.mean(axis=0)
    u, s, vt = np.linalg.svd(pc.T @ qc)
    d = np.sign(np.linalg.det(u @ vt))
    s[-1] *= d
    e = (pc * pc).sum() + (qc * qc).sum() - 2.0 * s.sum()
    return float(np.sqrt(max(e, 0.0) / len(p)))


# --- the program ----------------------------------------------------------

class Program:
    """Runs the program in a scratch directory of its own."""

    def __init__(self, executable, dataset=None):
        self.executable = os.path.abspath(executable)
        self.dataset = os.path.abspath(dataset) if dataset else None
        self.workdir = tempfile.mkdtemp(prefix="strandor-fit-")

    def close(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def build(self, parameter_text, sequence_text=None):
        for name in os.listdir(self.workdir):
            os.remove(os.path.join(self.workdir, name))
        with open(os.path.join(self.workdir, "parameter.loc"), "w") as handle:
            handle.write(parameter_text)
        if sequence_text is not None:
            with open(os.path.join(self.workdir, "sequence.ply"), "w") as handle:
                handle.write(sequence_text)
        if self.dataset:
            shutil.copyfile(self.dataset, os.path.join(self.workdir, "DataSet.dat"))
        run = subprocess.run([self.executable], cwd=self.workdir,
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("program ended with status %d: %s%s"
                               % (run.returncode, run.stdout[-300:], run.stderr))
        return read_atoms(os.path.join(self.workdir, "allatoms.pdb"))[0]


# --- parameter files ------------------------------------------------------

def field(value, decimals=2):
    """An 8-column number field. The reader takes a written decimal point as
    it stands, so the fit itself may pass four decimals; example files carry
    two."""
    text = "%8.*f" % (decimals, round(value, decimals) + 0.0)  # no "-0.00"
    if len(text) != 8:
        raise ValueError("%r does not fit an 8-column field" % value)
    return text


def step_fields(values, decimals=2):
    return "".join(field(v, decimals) for v in values)


def sequence_mode_file(npair, step, nyopt, decimals=2):
    """Sixteen identical step records: the helix is uniform."""
    lines = ["%d 1 %d" % (npair, nyopt)]
    for first in "AGCT":
        for second in "AGCT":
            lines.append("%s %s       %s" % (first, second, step_fields(step, decimals)))
    return "\n".join(lines) + "\n"


def pair_record(label, step, pair, decimals=2):
    """label: the eight label columns, e.g. "G A S HT"."""
    return "%-8s  %s%s" % (label, step_fields(step, decimals), step_fields(pair, decimals))


def direct_mode_file(records, nyopt=1):
    return "%d 0 %d\n" % (len(records), nyopt) + "\n".join(records) + "\n"


# --- minimisation ---------------------------------------------------------

def nelder_mead(f, x0, scale, iterations=600, tolerance=1e-7):
    """Plain Nelder-Mead simplex minimisation."""
    n = len(x0)
    simplex = [np.array(x0, dtype=float)]
    for i in range(n):
        x = np.array(x0, dtype=float)
        x[i] += scale[i]
        simplex.append(x)
    values = [f(x) for x in simplex]
    for _ in range(iterations):
        order = np.argsort(values)
        simplex = [simplex[i] for i in order]
        values = [values[i] for i in order]
        if values[-1] - values[0] < tolerance:
            break
        centre = np.mean(simplex[:-1], axis=0)
        reflected = centre + (centre - simplex[-1])
        fr = f(reflected)
        if fr < values[0]:
            expanded = centre + 2.0 * (centre - simplex[-1])
            fe = f(expanded)
            simplex[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            simplex[-1], values[-1] = reflected, fr
        else:
            contracted = centre + 0.5 * (simplex[-1] - centre)
            fc = f(contracted)
            if fc < values[-1]:
                simplex[-1], values[-1] = contracted, fc
            else:
                best = simplex[0]
                simplex = [best + 0.5 * (x - best) for x in simplex]
                values = [values[0]] + [f(x) for x in simplex[1:]]
    best = int(np.argmin(values))
    return simplex[best], values[best]


def fit(objective, start, scale, free, restarts=4):
    """Minimise objective(values, decimals) over the entries `free` of the
    parameter vector, first with four decimals (a smooth surface), then on the
    two-decimal grid the example files carry. Returns (values, figure)."""
    start = np.array(start, dtype=float)
    free = list(free)

    def full(x):
        values = start.copy()
        values[free] = x
        return values

    x = start[free]
    step = np.array(scale, dtype=float)[free]
    for _ in range(restarts):
        x, _ = nelder_mead(lambda y: objective(full(y), 4), x, step)
        step = step / 4.0
    best = np.round(full(x), 2)
    figure = objective(best, 2)
    improved = True
    while improved:
        improved = False
        for i in free:
            for delta in (-0.01, 0.01):
                trial = best.copy()
                trial[i] = round(trial[i] + delta, 2)
                value = objective(trial, 2)
                if value < figure - 1e-12:
                    best, figure, improved = trial, value, True
    return best, figure


COMPLEMENT = {"A": "T", "T": "A", "G": "C", "C": "G", "U": "A"}
RNA_COMPLEMENT = {"A": "U", "U": "A", "G": "C", "C": "G"}


def duplex_map(npair):
    """Model and reference both number strand I 1 … N and strand II N+1 … 2N."""
    return {r: r for r in range(1, 2 * npair + 1)}


class Failed(Exception):
    pass


def helix_objective(program, reference, sequence, mode, nyopt):
    """RMSD of a uniform duplex over the compared atoms. mode "sequence":
    values are the six step parameters; mode "direct": the six step then the
    six pair parameters, every pair Watson-Crick cis."""
    npair = len(sequence)
    residue_map = duplex_map(npair)
    complement = RNA_COMPLEMENT if "U" in sequence else COMPLEMENT

    def objective(values, decimals):
        try:
            if mode == "sequence":
                # The last step places the last pair: one more base.
                model = program.build(sequence_mode_file(npair, values, nyopt, decimals),
                                      sequence + "A\n")
            else:
                records = [pair_record("%s %s W WC" % (b, complement[b]), values[:6],
                                       values[6:], decimals) for b in sequence]
                model = program.build(direct_mode_file(records, nyopt))
        except (RuntimeError, ValueError):
            return 1e9
        p, q, _ = matched(model, reference, residue_map)
        if len(p) == 0:
            return 1e9
        return superposed_rmsd(p, q)

    return objective


def single_pair_file(label, pair, nyopt, decimals=2):
    return direct_mode_file([pair_record(label, (0, 0, 36, 0, 0, 3.4), pair, decimals)], nyopt)


def pair_objective(program, reference, label, residues, nyopt):
    """RMSD of one pair, built alone, against reference residues
    (first base, second base); values are the six pair parameters."""
    residue_map = {1: residues[0], 2: residues[1]}

    def objective(values, decimals):
        try:
            model = program.build(single_pair_file(label, values, nyopt, decimals))
        except (RuntimeError, ValueError):
            return 1e9
        p, q, _ = matched(model, reference, residue_map)
        return superposed_rmsd(p, q)

    return objective


def step_objective(program, reference, first, second, residues, nyopt):
    """RMSD of two stacked pairs, each (label, six pair parameters), against
    four reference residues: the first pair's first base, the second pair's
    first base, the second pair's second base, the first pair's second base
    (the model's residues 1 to 4). values: the step from the first pair to
    the second."""
    residue_map = dict(zip((1, 2, 3, 4), residues))

    def objective(values, decimals):
        try:
            records = [pair_record(first[0], values, first[1], decimals),
                       pair_record(second[0], (0, 0, 36, 0, 0, 3.4), second[1], decimals)]
            model = program.build(direct_mode_file(records, nyopt))
        except (RuntimeError, ValueError):
            return 1e9
        p, q, _ = matched(model, reference, residue_map)
        return superposed_rmsd(p, q)

    return objective


def distance(model, a, b):
    return float(np.linalg.norm(model[a] - model[b]))


def closest_heavy_contact(model, first_residue=1, second_residue=2):
    """Shortest distance between heavy atoms of two residues (by default the
    two bases of a pair built alone)."""
    first = [xyz for (r, n), xyz in model.items()
             if r == first_residue and not n.startswith("H")]
    second = [xyz for (r, n), xyz in model.items()
              if r == second_residue and not n.startswith("H")]
    return min(float(np.linalg.norm(a - b)) for a in first for b in second)


def bonds_objective(program, label, bonds, target, nyopt):
    """For a pair without a reference structure: its hydrogen bonds
    (pairs of (residue, atom) keys) as close to `target` as they come."""

    def objective(values, decimals):
        try:
            model = program.build(single_pair_file(label, values, nyopt, decimals))
        except (RuntimeError, ValueError):
            return 1e9
        deviation = sum((distance(model, a, b) - target) ** 2 for a, b in bonds)
        clash = max(0.0, 2.9 - closest_heavy_contact(model))
        return float(np.sqrt(deviation / len(bonds))) + clash

    return objective


def fit_from(objective, starts, scale, free):
    """The best of fits from several starting points: a pair's surface has
    more than one valley."""
    return min((fit(objective, start, scale, free) for start in starts), key=lambda r: r[1])


# Starting points for a pair: both signs of buckle and propeller.
PAIR_STARTS = [[b, 0, p, 0, 0, 2.9] for b in (-10, 10) for p in (-15, 15)]


def formatted(names, values):
    return "  ".join("%s %.2f" % (n, round(v, 2) + 0.0) for n, v in zip(names, values))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the strandor executable")
    parser.add_argument("--dataset", help="template file copied into the run directory "
                        "as DataSet.dat (for a build that reads it from there)")
    parser.add_argument("--nyopt", type=int, default=1,
                        help="reference-atom option of the parameter header (default 1: C1')")
    sub = parser.add_subparsers(dest="what", required=True)
    helix = sub.add_parser("helix", help="a uniform Watson-Crick duplex")
    helix.add_argument("--reference", required=True)
    helix.add_argument("--sequence", required=True, help="strand I, 5' to 3'")
    helix.add_argument("--mode", choices=("sequence", "direct"), default="sequence")
    pair = sub.add_parser("pair", help="one pair against two residues of a structure")
    pair.add_argument("--reference", required=True)
    pair.add_argument("--label", required=True, help='the eight label columns, e.g. "G A S HT"')
    pair.add_argument("--residues", type=int, nargs=2, required=True)
    step = sub.add_parser("step", help="the step between two pairs of a structure")
    step.add_argument("--reference", required=True)
    step.add_argument("--first", nargs=7, required=True, metavar="X",
                      help="label of the first pair and its six pair parameters")
    step.add_argument("--second", nargs=7, required=True, metavar="X",
                      help="the same for the second pair")
    step.add_argument("--residues", type=int, nargs=4, required=True,
                      help="reference residues: first pair's first base, second pair's "
                      "first base, second pair's second base, first pair's second base")
    bonds = sub.add_parser("bonds", help="one pair whose hydrogen bonds reach a length")
    bonds.add_argument("--label", required=True)
    bonds.add_argument("--bond", nargs=2, action="append", required=True,
                       metavar=("ATOM1", "ATOM2"),
                       help="atom of the first base and atom of the second base")
    bonds.add_argument("--length", type=float, default=2.9)
    args = parser.parse_args(argv)

    program = Program(args.program, args.dataset)
    try:
        if args.what == "helix":
            reference, _ = read_atoms(args.reference)
            sequence = args.sequence.upper()
            objective = helix_objective(program, reference, sequence, args.mode, args.nyopt)
            if args.mode == "sequence":
                start, scale, free = [0, 1, 36, 0, 0, 3.4], [2, 2, 2, 0.5, 0.5, 0.3], range(6)
            else:
                start = [0, 1, 33, 0, -1, 3.0, 0, 0, -10, 0, 0, 2.9]
                scale = [2, 2, 2, 0.5, 0.5, 0.3, 3, 3, 3, 0.3, 0.3, 0.2]
                free = range(12)
            values, figure = fit(objective, start, scale, free)
            print("step: " + formatted(STEP_NAMES, values[:6]))
            if args.mode == "direct":
                print("pair: " + formatted(PAIR_NAMES, values[6:]))
            print("RMSD %.3f A over base heavy atoms and C1'" % figure)
        elif args.what == "pair":
            reference, _ = read_atoms(args.reference)
            objective = pair_objective(program, reference, args.label, args.residues, args.nyopt)
            values, figure = fit_from(objective, PAIR_STARTS, [5, 5, 5, 0.5, 0.5, 0.5], range(6))
            model = program.build(single_pair_file(args.label, values, args.nyopt))
            print("pair: " + formatted(PAIR_NAMES, values))
            print("RMSD %.3f A over base heavy atoms and C1'; closest heavy atoms %.2f A"
                  % (figure, closest_heavy_contact(model)))
        elif args.what == "step":
            reference, _ = read_atoms(args.reference)
            first = (args.first[0], [float(v) for v in args.first[1:]])
            second = (args.second[0], [float(v) for v in args.second[1:]])
            objective = step_objective(program, reference, first, second, args.residues,
                                       args.nyopt)
            starts = [[0, 8, 32, 0, -2, 3.5], [0, 0, 36, 0, 0, 3.4]]
            values, figure = fit_from(objective, starts, [3, 3, 3, 0.5, 0.5, 0.3], range(6))
            print("step: " + formatted(STEP_NAMES, values))
            print("RMSD %.3f A over base heavy atoms and C1' of both pairs" % figure)
        else:
            keys = [((1, normalise_name(a)), (2, normalise_name(b))) for a, b in args.bond]
            objective = bonds_objective(program, args.label, keys, args.length, args.nyopt)
            # Two lengths cannot fix six parameters: buckle, propeller and
            # stagger stay at a Watson-Crick pair's values, and opening, shear
            # and stretch move the second base in the plane of the pair.
            values, figure = fit(objective, [0, 0, -10, 0, -2, 2.9], [5, 5, 5, 0.5, 0.5, 0.5],
                                 (1, 4, 5))
            model = program.build(single_pair_file(args.label, values, args.nyopt))
            print("pair: " + formatted(PAIR_NAMES, values))
            for a, b in keys:
                print("%s-%s %.2f A" % (a[1], b[1], distance(model, a, b)))
            print("closest heavy atoms %.2f A" % closest_heavy_contact(model))
    finally:
        program.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
