#!/usr/bin/python3
"""Every bundled example's model, read by gemmi and by Biopython.

For each folder under examples/ that holds a parameter.loc, the program is run
in a temporary copy of the folder (with the template file beside it), and the
coordinate file it writes is read by both libraries. Each reader must see
exactly what the file's fixed columns say: one atom per ATOM record, 2*NPAIR
residues numbered 1 ... 2*NPAIR in file order, the file's base letters as
residue names, the file's atom names, and every coordinate to 0.001 A.

What the readers warn about is printed per example. A warning of a kind not
listed in KNOWN_BIOPYTHON_WARNINGS, or anything gemmi writes to standard
error, fails the test: docs/model-files.md tells users what they will see,
so a message of a new kind means the model (or that page) must change.

Usage: read_models.py PROGRAM EXAMPLES-DIR TEMPLATE-FILE
PROGRAM reads its template file "DataSet.dat" from the directory it runs in.
"""

import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

try:
    import gemmi
    from Bio.PDB import PDBParser
    from Bio.PDB.PDBExceptions import PDBConstructionException
except ImportError as missing:
    # Not a skip: without the readers this test proves nothing, so it fails.
    sys.exit(
        "read_models: %s. Install python3-gemmi and python3-biopython "
        "(Debian) and run this with /usr/bin/python3." % missing
    )

TOLERANCE = 0.001

# Biopython's messages for the model, without their "at line N" suffix. The
# coordinate file has no occupancy, temperature-factor or element columns, and
# its last record is "END" in three columns.
KNOWN_BIOPYTHON_WARNINGS = (
    re.compile(r"PDBConstructionException: Invalid or missing occupancy"),
    re.compile(r"PDBConstructionException: Invalid or missing B factor"),
    re.compile(r"Used element '[A-Z]' for Atom \(name=\S+\) with given element ''"),
    re.compile(r"Ignoring unrecognized record 'END'"),
)


class Failures:
    def __init__(self):
        self.lines = []

    def check(self, condition, text):
        if not condition:
            self.lines.append(text)
        return condition


def read_header(parameter_file):
    """NPAIR, SEQMODE, NYOPT: three integers read free-form from the start."""
    values = []
    with open(parameter_file, encoding="latin-1") as f:
        for line in f:
            values += [v for v in re.split(r"[ ,]+", line.strip()) if v]
            if len(values) >= 3:
                return [int(v) for v in values[:3]]
    raise ValueError("%s: no header of three integers" % parameter_file)


def read_file_columns(pdb):
    """The ATOM records by their fixed columns: name, residue, number, x, y, z."""
    atoms = []
    with open(pdb, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("ATOM"):
                continue
            atoms.append(
                (
                    line[12:16].strip(),
                    line[17:20].strip(),
                    int(line[22:26]),
                    float(line[30:38]),
                    float(line[38:46]),
                    float(line[46:54]),
                )
            )
    return atoms


def residues_of(atoms):
    """(number, name) of each residue, in file order."""
    out = []
    for _, resname, number, *_ in atoms:
        if not out or out[-1][0] != number:
            out.append((number, resname))
    return out


def is_nucleotide_to_gemmi(name):
    info = gemmi.find_tabulated_residue(name)
    return info is not None and info.is_nucleic_acid()


def read_with_gemmi(pdb):
    """Atoms as (name, residue, number, x, y, z), and what gemmi wrote to stderr."""
    with tempfile.TemporaryFile(mode="w+b") as capture:
        sys.stderr.flush()
        saved = os.dup(2)
        os.dup2(capture.fileno(), 2)
        try:
            structure = gemmi.read_structure(pdb)
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        capture.seek(0)
        said = capture.read().decode("latin-1")
    atoms = []
    inferred = []
    elements = collections.Counter()
    for model in structure:
        for chain in model:
            for residue in chain:
                for atom in residue:
                    atoms.append(
                        (atom.name, residue.name, residue.seqid.num, atom.pos.x, atom.pos.y, atom.pos.z)
                    )
                    elements[atom.element.name] += 1
                    inferred.append(atom.element.name)
    names = {residue.name for model in structure for chain in model for residue in chain}
    notes = {
        "models": len(structure),
        "chains": [chain.name for chain in structure[0]] if len(structure) else [],
        "elements": dict(elements),
        "inferred": inferred,
        "not nucleotides to gemmi": sorted(n for n in names if not is_nucleotide_to_gemmi(n)),
    }
    return atoms, said, notes


def read_with_biopython(pdb):
    """Atoms as (name, residue, number, x, y, z), the warnings, and the strict parser's verdict."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        structure = PDBParser(PERMISSIVE=True, QUIET=False).get_structure("model", pdb)
    said = [re.sub(r" at line \d+\.?$", "", str(w.message).splitlines()[0]) for w in caught]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            PDBParser(PERMISSIVE=False, QUIET=False).get_structure("model", pdb)
        strict = "reads the file"
    except PDBConstructionException as refusal:
        strict = "refuses the file: %s" % str(refusal).splitlines()[0]
    atoms = []
    inferred = []
    models = list(structure)
    for model in models:
        for chain in model:
            for residue in chain:
                hetero, number, insertion = residue.get_id()
                for atom in residue:
                    x, y, z = (float(c) for c in atom.get_coord())
                    atoms.append((atom.get_name(), residue.get_resname().strip(), number, x, y, z))
                    inferred.append(atom.element)
    notes = {"models": len(models), "chains": [ch.id for ch in models[0]] if models else [], "strict mode": strict,
             "inferred": inferred}
    return atoms, said, notes


def check_elements(reader, inferred, expected, failures, where):
    """Every atom name of the templates begins with its one-letter element."""
    wrong = [(e[0], e[2], i) for i, e in zip(inferred, expected) if i.upper() != e[0][0]]
    failures.check(not wrong, "%s: %s infers elements unlike the atom names: %s" % (where, reader, wrong[:5]))


def compare(reader, got, expected, failures, where):
    """The reader's atoms against the file's columns, record by record."""
    if not failures.check(
        len(got) == len(expected), "%s: %s reads %d atoms, the file has %d ATOM records" % (where, reader, len(got), len(expected))
    ):
        return
    for k, (g, e) in enumerate(zip(got, expected), start=1):
        if g[:3] != e[:3]:
            failures.check(False, "%s: %s atom %d is %s %s %d, the file says %s %s %d" % ((where, reader, k) + g[:3] + e[:3]))
            return
        worst = max(abs(a - b) for a, b in zip(g[3:], e[3:]))
        if not failures.check(
            worst <= TOLERANCE,
            "%s: %s atom %d (%s %d) is at %.4f %.4f %.4f, the file says %.3f %.3f %.3f" % ((where, reader, k, e[0], e[2]) + g[3:] + e[3:]),
        ):
            return
    got_residues = residues_of(got)
    failures.check(
        got_residues == residues_of(expected),
        "%s: %s residues %s differ from the file's" % (where, reader, got_residues[:8]),
    )


def check_example(folder, program, templates, failures):
    name = os.path.basename(folder)
    npair, seqmode, _ = read_header(os.path.join(folder, "parameter.loc"))
    with tempfile.TemporaryDirectory(prefix="strandor-readers-") as scratch:
        run_dir = os.path.join(scratch, name)
        shutil.copytree(folder, run_dir)
        shutil.copyfile(templates, os.path.join(run_dir, "DataSet.dat"))
        run = subprocess.run([program], cwd=run_dir, capture_output=True, text=True, encoding="latin-1")
        if not failures.check(run.returncode == 0, "%s: the program ended with status %d: %s" % (name, run.returncode, run.stderr.strip())):
            return
        pdb = os.path.join(run_dir, "allatoms.pdb")
        try:
            expected = read_file_columns(pdb)
        except ValueError as bad:
            failures.check(False, "%s: an ATOM record does not hold its fields in their columns: %s" % (name, bad))
            return
        residues = residues_of(expected)

        # The file itself: 2*NPAIR residues numbered 1 ... 2*NPAIR, and atoms.
        failures.check(len(expected) > 0, "%s: the model has no atoms" % name)
        failures.check(
            [n for n, _ in residues] == list(range(1, 2 * npair + 1)),
            "%s: residue numbers %s, expected 1 ... %d" % (name, [n for n, _ in residues], 2 * npair),
        )

        g_atoms, g_said, g_notes = read_with_gemmi(pdb)
        compare("gemmi", g_atoms, expected, failures, name)
        check_elements("gemmi", g_notes["inferred"], expected, failures, name)
        failures.check(g_notes["models"] == 1, "%s: gemmi sees %d models" % (name, g_notes["models"]))
        failures.check(not g_said.strip(), "%s: gemmi says: %s" % (name, g_said.strip()))

        b_atoms, b_said, b_notes = read_with_biopython(pdb)
        compare("Biopython", b_atoms, expected, failures, name)
        check_elements("Biopython", b_notes["inferred"], expected, failures, name)
        failures.check(b_notes["models"] == 1, "%s: Biopython sees %d models" % (name, b_notes["models"]))
        unknown = sorted({m for m in b_said if not any(k.fullmatch(m) for k in KNOWN_BIOPYTHON_WARNINGS)})
        failures.check(not unknown, "%s: Biopython warns of something new: %s" % (name, unknown))

        print("%s (%s mode): %d pairs, %d atoms, %d residues %s" % (
            name, "sequence" if seqmode else "direct", npair, len(expected), len(residues),
            "".join(r for _, r in residues)))
        print("  gemmi: chains %s, elements inferred %s, residue names it does not know as nucleotides: %s; "
              "standard error: %s" % (g_notes["chains"], g_notes["elements"], g_notes["not nucleotides to gemmi"] or "none",
                                      repr(g_said.strip()) if g_said.strip() else "nothing"))
        print("  Biopython: chains %s; %d warnings; strict mode %s" % (b_notes["chains"], len(b_said), b_notes["strict mode"]))
        for text, count in collections.Counter(re.sub(r"'[A-Z]' for Atom \(name=\S+\)", "'X' for Atom (name=...)", m) for m in b_said).most_common():
            print("    %5d x %s" % (count, text))


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    program, examples, templates = (os.path.abspath(a) for a in argv[1:])
    folders = sorted(os.path.dirname(p) for p in glob.glob(os.path.join(examples, "*", "parameter.loc")))
    failures = Failures()
    failures.check(folders, "no example folder (with a parameter.loc) under %s" % examples)
    print("gemmi %s, Biopython %s" % (gemmi.__version__, __import__("Bio").__version__))
    for folder in folders:
        check_example(folder, program, templates, failures)
    for line in failures.lines:
        print("FAIL " + line)
    return 1 if failures.lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
