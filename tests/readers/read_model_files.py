#!/usr/bin/python3
"""Every bundled example's model file (--model), read by the tools users feed it to.

For each folder under examples/ that holds a parameter.loc, the program is run
in a temporary copy of the folder with --model, once for a PDBx/mmCIF file and
once for a PDB file, for each of the model kinds given (full nucleotides, and
bases only). Each file is read by:

- gemmi: two chains, A and B, of the polymer type and one-letter sequence
  the legacy coordinate file's bases give, every element right;
- Biopython, PDBParser(PERMISSIVE=False) and MMCIFParser, with every warning
  turned into an error;
- MDAnalysis (the PDB file: Debian's MDAnalysis reads no mmCIF), with every
  warning turned into an error.

The base atoms and C1' of the model agree with the legacy coordinate file's
to TOLERANCE after the legacy file's three decimals.

Usage: read_model_files.py PROGRAM EXAMPLES-DIR TEMPLATE-FILE [--bases-only]
PROGRAM reads its template file "DataSet.dat" from the directory it runs in.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

try:
    import gemmi
    from Bio.PDB import MMCIFParser, PDBParser
    import MDAnalysis  # noqa: F401  (imported before warnings become errors)
except ImportError as missing:
    sys.exit(
        "read_model_files: %s. Install python3-gemmi, python3-biopython and "
        "python3-mdanalysis (Debian) and run this with /usr/bin/python3." % missing
    )

TOLERANCE = 0.001 + 0.0005  # the agreement, and the legacy file's rounding
DNA = {"DA": "A", "DC": "C", "DG": "G", "DT": "T", "DU": "U"}
RNA = {"A": "A", "C": "C", "G": "G", "U": "U"}


def legacy_atoms(path):
    """(residue number, atom name) -> (x, y, z), and the residues' letters, from the fixed columns."""
    atoms, letters = {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("ATOM"):
                number = int(line[22:26])
                atoms[(number, line[12:16].strip())] = tuple(float(line[c : c + 8]) for c in (30, 38, 46))
                letters[number] = line[19]
    return atoms, letters


def run_example(folder, program, templates, work, extra):
    shutil.copytree(folder, work)
    shutil.copy(templates, os.path.join(work, "DataSet.dat"))
    for model in ("model.cif", "model.pdb"):
        run = subprocess.run(
            [program, "--model", model] + extra, cwd=work, capture_output=True, text=True, check=False
        )
        # A step whose backbone could not close is reported, one line each, and
        # so is a nucleotide let out of its form's classes to close a step.
        unexpected = [line for line in run.stderr.splitlines()
                      if not line.startswith(("open step: ", "released nucleotide: "))]
        if run.returncode != 0 or unexpected:
            raise RuntimeError("%s %s: status %d, %r" % (folder, model, run.returncode, run.stderr))
        for line in run.stderr.splitlines():
            print("%s %s: %s" % (os.path.basename(folder), model, line))


def strict(read):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return read()


def check_gemmi(path, legacy, letters, npair, failures, where):
    st = gemmi.read_structure(path)
    st.setup_entities()
    chains = list(st[0])
    if [c.name for c in chains] != ["A", "B"]:
        failures.append("%s: chains %s, not A and B" % (where, [c.name for c in chains]))
        return
    expected = {
        "A": "".join(letters[i] for i in range(1, npair + 1)),
        "B": "".join(letters[i] for i in range(npair + 1, 2 * npair + 1)),
    }
    for chain in chains:
        names = [r.name for r in chain]
        kind = DNA if all(n in DNA for n in names) else RNA
        ptype = chain.get_polymer().check_polymer_type()
        want_type = gemmi.PolymerType.Dna if kind is DNA else gemmi.PolymerType.Rna
        if ptype != want_type:
            failures.append("%s chain %s: polymer type %s" % (where, chain.name, ptype))
        sequence = "".join(kind.get(n, "?") for n in names)
        if sequence != expected[chain.name]:
            failures.append("%s chain %s: sequence %s, legacy %s" % (where, chain.name, sequence, expected[chain.name]))
        if [r.seqid.num for r in chain] != list(range(1, npair + 1)):
            failures.append("%s chain %s: not numbered 1 ... %d" % (where, chain.name, npair))
        for k, residue in enumerate(chain):
            number = k + 1 if chain.name == "A" else npair + k + 1
            for atom in residue:
                if atom.element.name != atom.name[0]:
                    failures.append("%s: %s %s element %s" % (where, residue.name, atom.name, atom.element.name))
                key = (number, atom.name)
                if key in legacy:
                    far = max(abs(a - b) for a, b in zip((atom.pos.x, atom.pos.y, atom.pos.z), legacy.pop(key)))
                    if far > TOLERANCE:
                        failures.append("%s: %s %s is %.4f A from the legacy file" % (where, chain.name, key, far))
    if legacy:
        failures.append("%s: legacy atoms missing from the model: %s" % (where, sorted(legacy)[:5]))


def check_example(folder, program, templates, extra, failures):
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.join(tmp, "run")
        run_example(folder, program, templates, work, extra)
        legacy, letters = legacy_atoms(os.path.join(work, "allatoms.pdb"))
        npair = len(letters) // 2
        name = os.path.basename(folder) + " " + " ".join(extra)
        for model in ("model.cif", "model.pdb"):
            path = os.path.join(work, model)
            check_gemmi(path, dict(legacy), letters, npair, failures, "%s %s (gemmi)" % (name, model))
            try:
                if model.endswith(".pdb"):
                    count = len(list(strict(lambda: PDBParser(PERMISSIVE=False).get_structure("m", path)).get_atoms()))
                else:
                    count = len(list(strict(lambda: MMCIFParser().get_structure("m", path)).get_atoms()))
                with open(path) as f:
                    records = sum(1 for line in f if line.startswith("ATOM")) if model.endswith(".pdb") else None
                if records is not None and count != records:
                    failures.append("%s %s: Biopython read %d atoms of %d" % (name, model, count, records))
            except Exception as e:  # a warning turned error, or a refusal
                failures.append("%s %s: Biopython: %s: %s" % (name, model, type(e).__name__, e))
            if model.endswith(".pdb"):
                try:
                    u = strict(lambda: MDAnalysis.Universe(path))
                    if len(u.segments) < 1 or u.atoms.n_atoms == 0:
                        failures.append("%s %s: MDAnalysis read no atoms" % (name, model))
                    if sorted(set(u.atoms.chainIDs)) != ["A", "B"]:
                        failures.append("%s %s: MDAnalysis chains %s" % (name, model, sorted(set(u.atoms.chainIDs))))
                except Exception as e:
                    failures.append("%s %s: MDAnalysis: %s: %s" % (name, model, type(e).__name__, e))
        print("%-28s read cleanly by gemmi, Biopython (strict) and MDAnalysis" % name if not failures else name)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    program, examples, templates = (os.path.abspath(a) for a in argv[1:4])
    extra = argv[4:]
    folders = sorted(os.path.dirname(p) for p in glob.glob(os.path.join(examples, "*", "parameter.loc")))
    failures = [] if folders else ["no example folder under %s" % examples]
    for folder in folders:
        check_example(folder, program, templates, extra, failures)
    for line in failures:
        print("FAIL " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
