#!/usr/bin/python3
"""A simulation engine takes a full-nucleotide model as written.

For each PDB model file: OpenMM reads it (PDBFile), builds a System from
ForceField('amber14-all.xml', 'implicit/gbn2.xml') with no missing template
or atom (no hydrogens added), minimises it (LocalEnergyMinimizer, no cutoff),
and the heavy atoms must end within RMSD 1.0 A of the model as built, after
superposition. Models whose file reports an open step (a REMARK "open step"
line) are measured and printed but do not fail the check.

    openmm_check.py MODEL.pdb [MODEL.pdb ...]
    openmm_check.py --writer WRITE_MODELS [SET]   (writes the test models first)

Run with /usr/bin/python3 (Debian's python3-simtk, OpenMM 7.7).
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import openmm
from openmm import app, unit

LIMIT = 1.0  # angstrom


def superposed_rmsd(p, q):
    p = p - p.mean(axis=0)
    q = q - q.mean(axis=0)
    u, _, vt = np.linalg.svd(p.T @ q)
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((p @ r - q) ** 2).sum(axis=1).mean()))


def platform():
    names = [openmm.Platform.getPlatform(i).getName() for i in range(openmm.Platform.getNumPlatforms())]
    return openmm.Platform.getPlatformByName("CPU" if "CPU" in names else "Reference")


def check(path, forcefield):
    """Returns (passed, line)."""
    with open(path) as handle:
        reports_open = any(line.startswith("REMARK") and "open step" in line.lower() for line in handle)
    pdb = app.PDBFile(path)
    unmatched = forcefield.getUnmatchedResidues(pdb.topology)
    if unmatched:
        names = ", ".join("%s %s%s" % (r.chain.id, r.name, r.id) for r in unmatched[:5])
        return False, "%s: no template for %d residues (%s)" % (path, len(unmatched), names)
    try:
        system = forcefield.createSystem(pdb.topology, nonbondedMethod=app.NoCutoff)
    except Exception as error:  # the engine's own message says which atom or template
        return False, "%s: no system: %s" % (path, error)
    integrator = openmm.VerletIntegrator(0.001 * unit.picoseconds)
    context = openmm.Context(system, integrator, platform())
    context.setPositions(pdb.positions)
    before = context.getState(getEnergy=True).getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
    openmm.LocalEnergyMinimizer.minimize(context)
    state = context.getState(getEnergy=True, getPositions=True)
    after = state.getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
    built = np.array(pdb.positions.value_in_unit(unit.angstrom))
    moved = np.array(state.getPositions().value_in_unit(unit.angstrom))
    heavy = [a.index for a in pdb.topology.atoms() if a.element.symbol != "H"]
    rmsd = superposed_rmsd(built[heavy], moved[heavy])
    finite = np.isfinite(moved).all() and np.isfinite(after)
    passed = finite and (rmsd <= LIMIT or reports_open)
    line = "%s: %d atoms, energy %.0f -> %.0f kJ/mol, heavy-atom RMSD after minimisation %.3f A%s%s" % (
        os.path.basename(path), pdb.topology.getNumAtoms(), before, after, rmsd,
        " (open steps reported; not judged)" if reports_open else "",
        "" if passed else "  FAILED")
    return passed, line


def main(argv):
    scratch = None
    paths = argv[1:]
    if len(argv) in (3, 4) and argv[1] == "--writer":
        scratch = tempfile.mkdtemp(prefix="strandor-openmm-")
        subprocess.run([argv[2], scratch] + argv[3:], check=True, stdout=subprocess.DEVNULL)
        paths = sorted(os.path.join(scratch, name) for name in os.listdir(scratch) if name.endswith(".pdb"))
    if not paths:
        print(__doc__)
        return 2
    forcefield = app.ForceField("amber14-all.xml", "implicit/gbn2.xml")
    failures = 0
    try:
        for path in paths:
            passed, line = check(path, forcefield)
            print(line, flush=True)
            failures += 0 if passed else 1
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    print("%d of %d models passed" % (len(paths) - failures, len(paths)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
