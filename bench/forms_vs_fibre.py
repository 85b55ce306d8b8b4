#!/usr/bin/python3
"""The three forms built by `strandor --sequence` against their fibre models.

Usage: bench/forms_vs_fibre.py STRANDOR REFERENCE_DIR

For each fibre duplex, builds its strand I sequence with the form, reads
both models with gemmi, pairs atoms by chain order, residue order and
name, and prints the rms after optimal superposition over the bases and
C1' and over every heavy atom both hold, and the run's open steps. The
fibre's phosphate oxygens are named by the PDB's rule first (the A-RNA
fibre file names every one the other way); the model's are taken as
written."""
import os
import subprocess
import sys
import tempfile

import gemmi
import numpy as np

CASES = [("fiber-bdna-12.pdb", "b-dna"), ("fiber-bdna-20.pdb", "b-dna"),
         ("fiber-adna-12.pdb", "a-dna"), ("fiber-arna-12.pdb", "a-rna")]


def atoms(path):
    st = gemmi.read_structure(path)
    st.setup_entities()
    out = {}
    chains = [ch for ch in st[0] if len(ch) > 0]
    for c, ch in enumerate(chains[:2]):
        for r, res in enumerate(ch):
            for a in res:
                if a.element.name == "H":
                    continue
                out[(c, r, a.name)] = np.array(a.pos.tolist())
    letters = "".join(gemmi.find_tabulated_residue(res.name).one_letter_code.upper()
                      for res in chains[0])
    return out, letters


def name_phosphate_oxygens(atoms):
    """OP1 and OP2 renamed where the file names them against the PDB's rule
    (seen from the O3' before, OP1, OP2 and O5' turn anticlockwise about P:
    the triple product of P->OP1, P->OP2, P->O5' is negative), as the A-RNA
    fibre file does at every phosphate. Returns how many were renamed."""
    renamed = 0
    for (c, r, name) in list(atoms):
        if name != "P" or (c, r, "OP1") not in atoms or (c, r, "OP2") not in atoms or (c, r, "O5'") not in atoms:
            continue
        p, o1, o2, o5 = (atoms[(c, r, n)] for n in ("P", "OP1", "OP2", "O5'"))
        if np.dot(o1 - p, np.cross(o2 - p, o5 - p)) > 0:
            atoms[(c, r, "OP1")], atoms[(c, r, "OP2")] = o2, o1
            renamed += 1
    return renamed


def rms(a, b):
    a0, b0 = a - a.mean(0), b - b.mean(0)
    u, _, vt = np.linalg.svd(a0.T @ b0)
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1, 1, d]) @ vt
    return float(np.sqrt(((a0 @ r - b0) ** 2).sum(1).mean()))


def base_atom(name):
    return name == "C1'" or ("'" not in name and not name.startswith("P") and not name.startswith("OP"))


def measure(strandor, ref, cases=CASES):
    """Per fibre duplex of `cases` found in `ref`: its name, the form, the
    atom counts and rms over the bases and C1' and over every heavy atom,
    the open steps the run reported and its exit status."""
    rows = []
    for name, form in cases:
        fibre, seq = atoms(os.path.join(ref, name))
        name_phosphate_oxygens(fibre)  # the fibre's by the PDB's rule; the model's as written
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "m.cif")
            run = subprocess.run([strandor, "--sequence", seq, "--form", form, "--model", out],
                                 capture_output=True, text=True,
                                 env=dict(os.environ), cwd=tmp)
            model, _ = atoms(out)
        keys = sorted(k for k in fibre if k in model)
        bases = [k for k in keys if base_atom(k[2])]
        pick = lambda ks, m: np.array([m[k] for k in ks])
        rows.append({"name": name, "form": form, "bases": len(bases), "bases_rms": rms(pick(bases, model), pick(bases, fibre)),
                     "heavy": len(keys), "heavy_rms": rms(pick(keys, model), pick(keys, fibre)),
                     "open": run.stderr.count("open step"), "status": run.returncode})
    return rows


def main():
    strandor, ref = os.path.abspath(sys.argv[1]), sys.argv[2]
    print("| fibre | form | bases + C1' atoms | rms, Å | heavy atoms | rms, Å | open steps | status |")
    print("|---|---|---|---|---|---|---|---|")
    for r in measure(strandor, ref):
        print(f"| {r['name']} | {r['form']} | {r['bases']} | {r['bases_rms']:.3f} | "
              f"{r['heavy']} | {r['heavy_rms']:.3f} | {r['open']} | {r['status']} |")


if __name__ == "__main__":
    main()
