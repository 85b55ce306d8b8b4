#!/usr/bin/python3
"""Measure Strandor models against reference structures; fit a pair to bond lengths.

Fitting parameters to a structure is the job of `strandor-fit`, which works
in-process with the program's own pair builder and step arithmetic; the
`structure` command here only hands its arguments to it. What this tool
does itself: the measuring functions the example tests use (reading ATOM
records, matching atoms, superposed RMSD, contacts), and the `bonds` fit for
a pair that has no structure, whose hydrogen bonds are to reach a length: it
runs the program once per trial.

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


def duplex_map(npair):
    """Model and reference both number strand I 1 … N and strand II N+1 … 2N."""
    return {r: r for r in range(1, 2 * npair + 1)}


def single_pair_file(label, pair, nyopt, decimals=2):
    return direct_mode_file([pair_record(label, (0, 0, 36, 0, 0, 3.4), pair, decimals)], nyopt)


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


def formatted(names, values):
    return "  ".join("%s %.2f" % (n, round(v, 2) + 0.0) for n, v in zip(names, values))


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv and argv[0] == "structure":
        # A thin wrapper: strandor-fit STRUCTURE-FILE [its options].
        fitter = os.environ.get("STRANDOR_FIT", "strandor-fit")
        return subprocess.call([fitter] + argv[1:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the strandor executable")
    parser.add_argument("--dataset", help="template file copied into the run directory "
                        "as DataSet.dat (for a build that reads it from there)")
    parser.add_argument("--nyopt", type=int, default=1,
                        help="reference-atom option of the parameter header (default 1: C1')")
    sub = parser.add_subparsers(dest="what", required=True)
    sub.add_parser("structure", help="parameters from a structure file: runs strandor-fit "
                   "(STRANDOR_FIT names it) with the arguments that follow")
    bonds = sub.add_parser("bonds", help="one pair whose hydrogen bonds reach a length")
    bonds.add_argument("--label", required=True)
    bonds.add_argument("--bond", nargs=2, action="append", required=True,
                       metavar=("ATOM1", "ATOM2"),
                       help="atom of the first base and atom of the second base")
    bonds.add_argument("--length", type=float, default=2.9)
    args = parser.parse_args(argv)

    program = Program(args.program, args.dataset)
    try:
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
