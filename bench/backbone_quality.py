#!/usr/bin/python3
"""How real the full model's backbone is: crystals, fibres, sampled duplexes, time.

Every structure below is fitted with strandor-fit, rebuilt as a full model
by `strandor FIT.loc --model m.pdb`, superposed on the structure by its base
atoms and C1' (the atoms the fit places; they agree to 0.03-0.05 A), and
measured without a second superposition:

  backbone RMSD   P OP1 OP2 O5' C5' C4' O4' C3' O3' C2' C1' (and O2' in RNA):
                  every one of those atoms that both files hold (no P on a
                  chain's 5' residue of the model; crystals may lack more)
  torsions        alpha beta gamma delta epsilon zeta chi per residue, against
                  the structure's own where both define it (alpha and zeta
                  need the neighbour linked O3'-P in that file); how many
                  within 60 degrees, and which are off by more than 90
  pucker          north (pseudorotation phase -90 to 90 degrees) or south,
                  phase from nu0..nu4 (Altona & Sundaralingam 1972)
  contacts        non-bonded pairs of the model closer than 1.8 A (H...H),
                  2.2 A (H...heavy), 2.6 A (heavy...heavy); bonds from the
                  nucleotide's own bond table (backbone and sugar by name,
                  the base's atoms by distance: heavy pairs under 1.9 A, an H
                  to its nearest heavy atom) and O3'(i)-P(i+1) along a chain;
                  pairs one, two or three bonds apart are left out; a
                  hydrogen on N or O and an N or O atom (a hydrogen bond,
                  1.6-2.2 A) count only under 1.5 A
  OpenMM          amber14-all + implicit/gbn2, no cutoff, CPU platform:
                  potential energy as built, then LocalEnergyMinimizer and
                  the heavy-atom RMSD from the model as built (superposed)
  rigid rebuild   the baseline of a rigid standard nucleotide: the fibre
                  unit (fiber-units/, B-DNA, A-DNA or A-RNA) superposed on
                  each fitted base by C1', N9/N1, C4/C2, C8/C6 and its
                  backbone kept; the same RMSD, and its O3'-P links

Sections (default all):
  real      1BNA, 2D94, the B-DNA, A-DNA and A-RNA fibre duplexes, 430D
  sampled   seeded random B-like and A-like Watson-Crick duplexes (the
            distributions of tests/support/model_chains.hpp, numpy's
            generator): closure, contacts, OpenMM on the first few
  speed     whole-process CPU time on one processor (taskset -c 0), a
            seeded random 290-pair sequence with the bdna example's steps,
            with and without --model m.cif; a 10,000-pair one with --model
  names     the methylene hydrogens' names by their stereochemistry (model
            and fibre references), and against OpenMM's Modeller.addHydrogens
            given the model stripped of hydrogens (several random seeds:
            Modeller starts each hydrogen at random and amber14 gives the
            two of a CH2 or NH2 the same type, so its names of a pair fall
            either way)

    /usr/bin/python3 bench/backbone_quality.py [--build build-tests] [SECTION ...]
        [--samples 60] [--seed 20261220] [--openmm-samples 6] [--runs 15] [--no-openmm]
"""
from __future__ import annotations

import argparse
import math
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import gemmi
import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
REFERENCE = ROOT / "tests" / "model" / "crystals"
SHARED = pathlib.Path("/work/shared/reference")

BACKBONE = ["P", "OP1", "OP2", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "C1'", "O2'"]
SUGAR_H = {"H5'", "H5''", "H4'", "H3'", "H2'", "H2''", "HO2'", "H1'", "HO5'", "HO3'", "HOP3", "OP3"}
NOT_BASE = set(BACKBONE) | SUGAR_H
TORSIONS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "chi"]

# Bonds of the sugar-phosphate backbone by name (the base's come from distance).
NAMED_BONDS = [("P", "OP1"), ("P", "OP2"), ("P", "OP3"), ("OP3", "HOP3"), ("P", "O5'"), ("O5'", "C5'"),
               ("C5'", "C4'"), ("C4'", "O4'"), ("C4'", "C3'"), ("C3'", "C2'"), ("C2'", "C1'"), ("C1'", "O4'"),
               ("C3'", "O3'"), ("C2'", "O2'"), ("C5'", "H5'"), ("C5'", "H5''"), ("C4'", "H4'"), ("C3'", "H3'"),
               ("C2'", "H2'"), ("C2'", "H2''"), ("O2'", "HO2'"), ("C1'", "H1'"), ("O5'", "HO5'"),
               ("O3'", "HO3'"), ("C1'", "N9"), ("C1'", "N1")]


# ---------------------------------------------------------------- files

def normal_name(name: str) -> str:
    name = name.replace("*", "'")
    return {"O1P": "OP1", "O2P": "OP2", "O3P": "OP3", "H2'1": "H2'", "H2'2": "H2''", "H5'1": "H5'",
            "H5'2": "H5''", "C5M": "C7"}.get(name, name)


class Residue:
    def __init__(self, name: str, atoms: dict):
        self.name = name
        self.atoms = atoms  # name -> np.array(3)

    @property
    def purine(self) -> bool:
        return "N9" in self.atoms

    def get(self, name):
        return self.atoms.get(name)


def phosphate_turn(r: Residue):
    """The triple product of P->OP2, P->OP1 and P->O5': positive where the
    names keep the PDB's rule (seen from the O3' before, OP1, OP2 and O5' run
    anticlockwise about P), as every phosphate of the remediated entries here
    does (1BNA 22 of 22, 430D 27 of 27) and of the B- and A-DNA fibres; None
    without the four atoms."""
    p, o1, o2, o5 = r.get("P"), r.get("OP1"), r.get("OP2"), r.get("O5'")
    if p is None or o1 is None or o2 is None or o5 is None:
        return None
    return -float(np.dot(o1 - p, np.cross(o2 - p, o5 - p)))


def name_phosphate_oxygens(chains: dict) -> int:
    """Renames OP1 and OP2 where a file names them against the PDB's rule
    (phosphate_turn): files in the older format (2D94's O1P, O2P) and the A-RNA
    fibre name every phosphate the other way. Returns how many were renamed."""
    renamed = 0
    for rows in chains.values():
        for r in rows:
            turn = phosphate_turn(r)
            if turn is not None and turn < 0:
                r.atoms["OP1"], r.atoms["OP2"] = r.atoms["OP2"], r.atoms["OP1"]
                renamed += 1
    return renamed


def read_chains(path) -> dict:
    """chain id -> list of Residue (file order); waters and ions left out."""
    st = gemmi.read_structure(str(path))
    st.setup_entities()
    chains = {}
    for chain in st[0]:
        rows = []
        for res in chain:
            atoms = {}
            for a in res:
                if a.altloc not in ("\0", "A"):
                    continue
                atoms.setdefault(normal_name(a.name), np.array(a.pos.tolist()))
            if "C1'" in atoms:
                rows.append(Residue(res.name, atoms))
                rows[-1].seqid = str(res.seqid.num) + res.seqid.icode.strip()
        if rows:
            chains[chain.name] = rows
    return chains


def linked(a: Residue, b: Residue) -> bool:
    return a.get("O3'") is not None and b.get("P") is not None and np.linalg.norm(a.get("O3'") - b.get("P")) < 2.0


# ---------------------------------------------------------------- geometry

def kabsch(p: np.ndarray, q: np.ndarray):
    """(R, t) with R p + t ~ q."""
    cp, cq = p.mean(axis=0), q.mean(axis=0)
    u, _, vt = np.linalg.svd((p - cp).T @ (q - cq))
    d = np.sign(np.linalg.det(vt.T @ u.T))
    r = vt.T @ np.diag([1.0, 1.0, d]) @ u.T
    return r, cq - r @ cp


def rmsd_superposed(p, q) -> float:
    r, t = kabsch(p, q)
    return float(np.sqrt((((p @ r.T + t) - q) ** 2).sum(axis=1).mean()))


def dihedral(a, b, c, d) -> float:
    b0, b1, b2 = a - b, c - b, d - c
    b1n = b1 / np.linalg.norm(b1)
    v = b0 - np.dot(b0, b1n) * b1n
    w = b2 - np.dot(b2, b1n) * b1n
    return math.degrees(math.atan2(np.dot(np.cross(b1n, v), w), np.dot(v, w)))


def angle(a, b, c) -> float:
    u, v = a - b, c - b
    return math.degrees(math.acos(np.clip(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v), -1, 1)))


def wrap(x: float) -> float:
    return (x + 180.0) % 360.0 - 180.0


def torsions(chain: list, i: int) -> dict:
    r = chain[i]
    prev = chain[i - 1] if i > 0 and linked(chain[i - 1], r) else None
    nxt = chain[i + 1] if i + 1 < len(chain) and linked(r, chain[i + 1]) else None
    g = r.get
    out = {}

    def put(key, *atoms):
        if all(a is not None for a in atoms):
            out[key] = dihedral(*atoms)

    if prev is not None:
        put("alpha", prev.get("O3'"), g("P"), g("O5'"), g("C5'"))
    put("beta", g("P"), g("O5'"), g("C5'"), g("C4'"))
    put("gamma", g("O5'"), g("C5'"), g("C4'"), g("C3'"))
    put("delta", g("C5'"), g("C4'"), g("C3'"), g("O3'"))
    if nxt is not None:
        put("epsilon", g("C4'"), g("C3'"), g("O3'"), nxt.get("P"))
        put("zeta", g("C3'"), g("O3'"), nxt.get("P"), nxt.get("O5'"))
    if r.purine:
        put("chi", g("O4'"), g("C1'"), g("N9"), g("C4"))
    else:
        put("chi", g("O4'"), g("C1'"), g("N1"), g("C2"))
    return out


def pucker_phase(r: Residue):
    names = ["C4'", "O4'", "C1'", "C2'", "C3'"]
    if any(r.get(n) is None for n in names):
        return None
    a = [r.get(n) for n in names]
    # nu0 C4'-O4'-C1'-C2', nu1 O4'-C1'-C2'-C3', nu2 C1'-C2'-C3'-C4', nu3 C2'-C3'-C4'-O4', nu4 C3'-C4'-O4'-C1'
    nu = [dihedral(a[(k) % 5], a[(k + 1) % 5], a[(k + 2) % 5], a[(k + 3) % 5]) for k in range(5)]
    nu0, nu1, nu2, nu3, nu4 = nu
    p = math.degrees(math.atan2(nu4 + nu1 - nu3 - nu0, 2 * nu2 * (math.sin(math.radians(36)) + math.sin(math.radians(72)))))
    return p % 360.0


def north(phase: float) -> bool:
    return phase < 90.0 or phase >= 270.0


# ---------------------------------------------------------------- contacts

COVALENT = {"H": 0.31, "C": 0.76, "N": 0.71, "O": 0.66, "P": 1.07, "S": 1.05, "BR": 1.20}


def element_of(name: str) -> str:
    return "H" if name.startswith("H") else name[0]


def model_bonds(chains: list):
    """Atoms (chain, residue, name, xyz) and the bond list (index pairs)."""
    atoms, bonds = [], []
    for c, chain in enumerate(chains):
        start = []
        for i, r in enumerate(chain):
            index = {}
            for name, xyz in r.atoms.items():
                index[name] = len(atoms)
                atoms.append((c, i, name, xyz))
            start.append(index)
            named = set()
            for a, b in NAMED_BONDS:
                if a in index and b in index:
                    bonds.append((index[a], index[b]))
                    named.update((a, b))
            base = [n for n in index if n not in NOT_BASE or n == "C1'"]
            heavy = [n for n in base if element_of(n) != "H"]
            for x in range(len(heavy)):
                for y in range(x + 1, len(heavy)):
                    if {heavy[x], heavy[y]} & {"C1'"} and not {heavy[x], heavy[y]} & {"N9", "N1"}:
                        continue
                    if np.linalg.norm(r.atoms[heavy[x]] - r.atoms[heavy[y]]) < 1.9:
                        bonds.append((index[heavy[x]], index[heavy[y]]))
            for h in base:
                if element_of(h) == "H" and h not in named:
                    near = min((n for n in heavy if n != "C1'"), key=lambda n: np.linalg.norm(r.atoms[n] - r.atoms[h]))
                    bonds.append((index[h], index[near]))
        for i in range(len(chain) - 1):
            if "O3'" in start[i] and "P" in start[i + 1]:
                bonds.append((start[i]["O3'"], start[i + 1]["P"]))
    bonds = sorted({tuple(sorted(b)) for b in bonds})
    return atoms, bonds


def close_contacts(chains: list) -> dict:
    atoms, bonds = model_bonds(chains)
    n = len(atoms)
    neighbours = [[] for _ in range(n)]
    for a, b in bonds:
        neighbours[a].append(b)
        neighbours[b].append(a)
    near = [set() for _ in range(n)]
    for i in range(n):
        frontier = {i}
        seen = {i}
        for _ in range(3):
            frontier = {k for f in frontier for k in neighbours[f]} - seen
            seen |= frontier
        near[i] = seen
    xyz = np.array([a[3] for a in atoms])
    hydrogen = np.array([element_of(a[2]) == "H" for a in atoms])
    # A hydrogen on N or O and an N or O acceptor make a hydrogen bond at
    # 1.6-2.2 A: such a pair counts as a contact only under 1.5 A.
    polar = np.zeros(n, dtype=bool)
    for a, b in bonds:
        for h, x in ((a, b), (b, a)):
            if hydrogen[h] and element_of(atoms[x][2]) in ("N", "O"):
                polar[h] = True
    acceptor = np.array([element_of(a[2]) in ("N", "O") for a in atoms])
    base = np.array([a[2] not in NOT_BASE for a in atoms])
    out = {"HH": [], "Hheavy": [], "heavy": []}
    limits = {"HH": 1.8, "Hheavy": 2.2, "heavy": 2.6}
    for i in range(n):
        d = np.linalg.norm(xyz[i + 1:] - xyz[i], axis=1)
        for k in np.nonzero(d < 2.6)[0]:
            j = i + 1 + int(k)
            if j in near[i]:
                continue
            cls = "HH" if hydrogen[i] and hydrogen[j] else "Hheavy" if hydrogen[i] or hydrogen[j] else "heavy"
            limit = limits[cls]
            if (polar[i] and acceptor[j]) or (polar[j] and acceptor[i]):
                limit = 1.5
            if d[k] < limit:
                label = lambda a: "%s%d:%s" % ("AB"[atoms[a][0]] if atoms[a][0] < 2 else str(atoms[a][0]), atoms[a][1] + 1, atoms[a][2])
                out[cls].append((float(d[k]), label(i), label(j), bool(base[i] and base[j])))
    for cls in out:
        out[cls].sort()
    return out


def contact_summary(contacts: dict) -> str:
    parts = []
    for cls, name in (("HH", "H-H<1.8"), ("Hheavy", "H-X<2.2"), ("heavy", "X-X<2.6")):
        rows = contacts[cls]
        bb = [r for r in rows if not r[3]]
        if rows:
            worst = rows[0]
            parts.append("%s %d (%d with a backbone atom; closest %.2f %s..%s)" % (name, len(rows), len(bb), worst[0], worst[1], worst[2]))
        else:
            parts.append("%s 0" % name)
    return ", ".join(parts)


# ---------------------------------------------------------------- OpenMM

_forcefield = None


def openmm_measure(pdb_path) -> tuple:
    """(energy as built, energy minimised, heavy-atom RMSD after minimisation), kJ/mol and A."""
    global _forcefield
    import openmm
    from openmm import app, unit
    if _forcefield is None:
        _forcefield = app.ForceField("amber14-all.xml", "implicit/gbn2.xml")
    pdb = app.PDBFile(str(pdb_path))
    system = _forcefield.createSystem(pdb.topology, nonbondedMethod=app.NoCutoff)
    integrator = openmm.VerletIntegrator(0.001 * unit.picoseconds)
    names = [openmm.Platform.getPlatform(i).getName() for i in range(openmm.Platform.getNumPlatforms())]
    platform = openmm.Platform.getPlatformByName("CPU" if "CPU" in names else "Reference")
    context = openmm.Context(system, integrator, platform, {"Threads": "1"} if "CPU" in names else {})
    context.setPositions(pdb.positions)
    before = context.getState(getEnergy=True).getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
    openmm.LocalEnergyMinimizer.minimize(context)
    state = context.getState(getEnergy=True, getPositions=True)
    after = state.getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole)
    built = np.array(pdb.positions.value_in_unit(unit.angstrom))
    moved = np.array(state.getPositions().value_in_unit(unit.angstrom))
    heavy = [a.index for a in pdb.topology.atoms() if a.element.symbol != "H"]
    return before, after, rmsd_superposed(built[heavy], moved[heavy])


# ---------------------------------------------------------------- programs

class Programs:
    def __init__(self, build: pathlib.Path):
        self.strandor = build / "tests" / "strandor-under-test"
        self.fit = build / "src" / "strandor-fit"
        for p in (self.strandor, self.fit):
            if not p.exists():
                sys.exit("%s: not built (cmake --build %s)" % (p, build))
        self.templates = ROOT / "data" / "DataSet.dat"

    def run(self, directory, args, check=True):
        p = subprocess.run([str(self.strandor)] + args, cwd=directory, capture_output=True, text=True)
        if check and p.returncode != 0:
            raise RuntimeError("strandor %s: status %d\n%s" % (" ".join(args), p.returncode, p.stderr))
        return p

    def fit_structure(self, directory, structure, extra=()):
        out = pathlib.Path(directory) / "fit.loc"
        p = subprocess.run([str(self.fit), "--templates", str(self.templates), "-o", str(out),
                            "--report", str(pathlib.Path(directory) / "fit.txt")] + list(extra) + [str(structure)],
                           capture_output=True, text=True)
        if p.returncode != 0:
            raise RuntimeError("strandor-fit %s: %s" % (structure, p.stderr))
        return out


def open_steps(stderr: str) -> list:
    return [line for line in stderr.splitlines() if line.startswith("open step:")]


# ---------------------------------------------------------------- rigid rebuild

def fibre_units(form: str) -> dict:
    """base letter -> Residue of the fibre repeat unit of that form."""
    units = {}
    folder = SHARED / "fiber-units"
    files = {"bdna": "ACGT", "adna": "ACGT"}
    if form in files:
        for letter in files[form]:
            units[letter] = next(iter(read_chains(folder / ("%s-%s.pdb" % (form, letter))).values()))[0]
    else:  # A-RNA: the A for purines, the U for pyrimidines
        units["A"] = units["G"] = next(iter(read_chains(folder / "arna-A.pdb").values()))[0]
        units["U"] = units["C"] = next(iter(read_chains(folder / "arna-U-strand2.pdb").values()))[0]
    return units


def glycosidic(r: Residue) -> list:
    names = ["C1'", "N9", "C4", "C8"] if r.purine else ["C1'", "N1", "C2", "C6"]
    return [r.get(n) for n in names]


def rigid_rebuild(model: list, form: str) -> list:
    """Each residue's backbone from the fibre unit superposed on its base."""
    units = fibre_units(form)
    out = []
    for chain in model:
        rows = []
        for r in chain:
            letter = r.name[-1]
            unit = units.get(letter) or units["A" if r.purine else ("T" if "T" in units else "U")]
            src = glycosidic(unit)
            dst = glycosidic(r)
            rot, t = kabsch(np.array(src), np.array(dst))
            atoms = {n: xyz for n, xyz in r.atoms.items() if n not in NOT_BASE or n == "C1'"}
            for n in BACKBONE:
                if n != "C1'" and unit.get(n) is not None and (n != "O2'" or "O2'" in r.atoms):
                    atoms[n] = rot @ unit.get(n) + t
            rows.append(Residue(r.name, atoms))
        out.append(rows)
    for chain in out:  # the 5' residue has no phosphate, as in the model
        for n in ("P", "OP1", "OP2"):
            chain[0].atoms.pop(n, None)
    return out


def link_stats(chains: list) -> dict:
    d, a1, a2, closed = [], [], [], 0
    for chain in chains:
        for i in range(len(chain) - 1):
            o3, p, c3, o5 = chain[i].get("O3'"), chain[i + 1].get("P"), chain[i].get("C3'"), chain[i + 1].get("O5'")
            dist = float(np.linalg.norm(o3 - p))
            x, y = angle(c3, o3, p), angle(o3, p, o5)
            d.append(dist)
            a1.append(x)
            a2.append(y)
            closed += abs(dist - 1.60) <= 0.02 and abs(x - 120) <= 4 and abs(y - 104) <= 4
    return {"steps": len(d), "closed": closed, "length": (min(d), max(d)), "c3o3p": (min(a1), max(a1)),
            "o3po5": (min(a2), max(a2))}


# ---------------------------------------------------------------- comparing with a structure

def correspondence(model_chains: dict, ref_chains: dict, pairs_file=None) -> list:
    """[(model chain list, index, reference Residue, reference chain list, reference index)]"""
    model_ids = list(model_chains)
    if pairs_file is None:
        ref_ids = list(ref_chains)
        out = []
        for mc, rc in zip(model_ids, ref_ids):
            for i, _ in enumerate(model_chains[mc]):
                out.append((mc, i, rc, i))
        return out
    pairs = []
    for line in open(pairs_file):
        line = line.split("#")[0].split()
        if len(line) >= 2:
            pairs.append(tuple(tuple(w.split(":")) for w in line[:2]))
    where = {}
    for rc, rows in ref_chains.items():
        for k, r in enumerate(rows):
            where[(rc, r.seqid)] = (rc, k)
    n = len(pairs)
    out = []
    for i in range(n):
        first, second = where[pairs[i][0]], where[pairs[i][1]]
        # The fit may put either base of a pair on strand I (the family it
        # finds decides); the model's letters say which it did.
        letter = model_chains[model_ids[0]][i].name[-1]
        if ref_chains[first[0]][first[1]].name[-1] != letter and ref_chains[second[0]][second[1]].name[-1] == letter:
            first, second = second, first
        out.append((model_ids[0], i) + first)
        out.append((model_ids[1], n - 1 - i) + second)
    return out


def compare(model_path, ref_path, pairs_file=None, rigid_form=None) -> dict:
    model = read_chains(model_path)
    ref = read_chains(ref_path)
    # The structure's phosphate oxygens by the PDB's rule; the model's as written.
    renamed = name_phosphate_oxygens(ref)
    corr = correspondence(model, ref, pairs_file)
    # Superpose the model on the structure by the fitted atoms: base atoms and C1'.
    p, q = [], []
    for mc, i, rc, k in corr:
        a, b = model[mc][i], ref[rc][k]
        for n, xyz in a.atoms.items():
            if (n not in NOT_BASE or n == "C1'") and element_of(n) != "H" and n in b.atoms:
                p.append(xyz)
                q.append(b.atoms[n])
    rot, t = kabsch(np.array(p), np.array(q))
    base_rmsd = float(np.sqrt((((np.array(p) @ rot.T + t) - np.array(q)) ** 2).sum(axis=1).mean()))
    for chain in model.values():
        for r in chain:
            for n in r.atoms:
                r.atoms[n] = rot @ r.atoms[n] + t
    result = {"base_rmsd": base_rmsd, "model": model, "op_renamed": renamed}

    def backbone_rmsd(chains, nearer_op=False):
        """RMSD over BACKBONE; with nearer_op, each residue's OP1 and OP2
        paired with the structure's two the way that fits better (files that
        name the two the other way round)."""
        sq = []
        for mc, i, rc, k in corr:
            a, b = chains[mc][i], ref[rc][k]
            for n in BACKBONE:
                if n in a.atoms and n in b.atoms and not (nearer_op and n in ("OP1", "OP2")):
                    sq.append(float(((a.atoms[n] - b.atoms[n]) ** 2).sum()))
            if nearer_op and all(n in a.atoms and n in b.atoms for n in ("OP1", "OP2")):
                named = [float(((a.atoms[x] - b.atoms[y]) ** 2).sum()) for x, y in (("OP1", "OP1"), ("OP2", "OP2"))]
                swapped = [float(((a.atoms[x] - b.atoms[y]) ** 2).sum()) for x, y in (("OP1", "OP2"), ("OP2", "OP1"))]
                sq += min(named, swapped, key=sum)
        return math.sqrt(sum(sq) / len(sq)), len(sq)

    result["rmsd"], result["rmsd_atoms"] = backbone_rmsd(model)
    result["rmsd_op"], _ = backbone_rmsd(model, True)
    # Torsions and puckers residue by residue; alpha, epsilon and zeta only
    # where both files link the same neighbours.
    rows = []
    index_of = {(mc, i): (rc, k) for mc, i, rc, k in corr}
    for mc, i, rc, k in corr:
        tm = torsions(model[mc], i)
        tr = torsions(ref[rc], k)
        same_prev = i > 0 and index_of.get((mc, i - 1)) == (rc, k - 1)
        same_next = index_of.get((mc, i + 1)) == (rc, k + 1)
        for key in list(tm):
            if key not in tr or (key == "alpha" and not same_prev) or (key in ("epsilon", "zeta") and not same_next):
                del tm[key]
        pm, pr = pucker_phase(model[mc][i]), pucker_phase(ref[rc][k])
        rows.append({"label": "%s%d" % (mc, i + 1), "ref": "%s%s" % (rc, ref[rc][k].seqid),
                     "model": tm, "crystal": {key: tr[key] for key in tm}, "pm": pm, "pr": pr})
    result["rows"] = rows
    if rigid_form:
        rigid_chains = rigid_rebuild([model[c] for c in model], rigid_form)
        rigid = dict(zip(model, rigid_chains))
        result["rigid_rmsd"], _ = backbone_rmsd(rigid)
        result["rigid_links"] = link_stats(rigid_chains)
        rigid_rows = []
        for mc, i, rc, k in corr:
            pr, pg = pucker_phase(ref[rc][k]), pucker_phase(rigid[mc][i])
            rigid_rows.append((pr, pg))
        result["rigid_pucker"] = sum(north(a) == north(b) for a, b in rigid_rows if a is not None and b is not None)
    return result


def torsion_summary(rows: list) -> tuple:
    lines = []
    within = {k: [0, 0] for k in TORSIONS}
    flips = {k: [] for k in TORSIONS}
    pucker_right = pucker_all = 0
    for row in rows:
        for key, value in row["model"].items():
            d = abs(wrap(value - row["crystal"][key]))
            within[key][1] += 1
            within[key][0] += d <= 60
            if d > 90:
                flips[key].append("%s %.0f/%.0f" % (row["label"], value, row["crystal"][key]))
        if row["pm"] is not None and row["pr"] is not None:
            pucker_all += 1
            pucker_right += north(row["pm"]) == north(row["pr"])
    ag = [sum(within[k][0] for k in ("alpha", "gamma")), sum(within[k][1] for k in ("alpha", "gamma"))]
    for key in TORSIONS:
        lines.append("    %-7s within 60: %2d of %2d; off by more than 90: %s" % (
            key, within[key][0], within[key][1], ", ".join(flips[key]) if flips[key] else "none"))
    return lines, ag, (pucker_right, pucker_all)


# ---------------------------------------------------------------- sections

def real_cases():
    return [
        ("1BNA (B-DNA dodecamer, 1.9 A)", REFERENCE / "1bna.pdb", [], "dna", None, "bdna"),
        ("2D94 (A-DNA octamer)", REFERENCE / "2d94.pdb", [], "dna", None, "adna"),
        ("fibre B-DNA 12", SHARED / "fiber-bdna-12.pdb", [], "dna", None, "bdna"),
        ("fibre A-DNA 12", SHARED / "fiber-adna-12.pdb", [], "dna", None, "adna"),
        ("fibre A-RNA 12", SHARED / "fiber-arna-12.pdb", [], "rna", None, "arna"),
        ("430D (sarcin-ricin loop stems)", ROOT / "tests" / "fit" / "srl-430d.pdb",
         ["--pairs", str(ROOT / "tests" / "fit" / "srl-430d.pairs"), "--map", "CBV=C"], "rna",
         ROOT / "tests" / "fit" / "srl-430d.pairs", "arna"),
    ]


def section_real(programs: Programs, args) -> None:
    print("== real structures: fitted, rebuilt with --model, superposed by bases and C1'")
    for title, path, fit_args, kind, pairs, form in real_cases():
        with tempfile.TemporaryDirectory(prefix="strandor-quality-") as d:
            shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
            loc = programs.fit_structure(d, path, fit_args)
            t0 = time.perf_counter()
            run = programs.run(d, [str(loc), "--model", "m.pdb", "--kind", kind])
            elapsed = time.perf_counter() - t0
            model_path = os.path.join(d, "m.pdb")
            r = compare(model_path, path, pairs, form)
            lines, ag, (pr, pa) = torsion_summary(r["rows"])
            links = link_stats(list(r["model"].values()))
            contacts = close_contacts(list(r["model"].values()))
            print("-- %s: %s" % (title, os.path.relpath(path, ROOT) if str(path).startswith(str(ROOT)) else path))
            print("  bases + C1' on the structure: %.3f A; backbone RMSD %.2f A over %d atoms (%.2f A with OP1/OP2 "
                  "paired the nearer way); rigid %s rebuild %.2f A" % (r["base_rmsd"], r["rmsd"], r["rmsd_atoms"],
                                                                      r["rmsd_op"], form, r["rigid_rmsd"]))
            print("  alpha and gamma within 60 degrees: %d of %d (%.0f%%); pucker class right: %d of %d (rigid %d)"
                  % (ag[0], ag[1], 100.0 * ag[0] / max(ag[1], 1), pr, pa, r["rigid_pucker"]))
            print("\n".join(lines))
            print("  model links: %d of %d closed, O3'-P %.3f-%.3f A, C3'-O3'-P %.1f-%.1f, O3'-P-O5' %.1f-%.1f; "
                  "open steps reported: %d" % (links["closed"], links["steps"], *links["length"], *links["c3o3p"],
                                                 *links["o3po5"], len(open_steps(run.stderr))))
            rl = r["rigid_links"]
            print("  rigid rebuild links: %d of %d closed, O3'-P %.2f-%.2f A, C3'-O3'-P %.0f-%.0f, O3'-P-O5' %.0f-%.0f"
                  % (rl["closed"], rl["steps"], *rl["length"], *rl["c3o3p"], *rl["o3po5"]))
            print("  contacts: " + contact_summary(contacts))
            if not args.no_openmm:
                e0, e1, moved = openmm_measure(model_path)
                print("  OpenMM: energy %.0f -> %.0f kJ/mol, heavy atoms moved %.2f A" % (e0, e1, moved))
            print("  run: %.3f s" % elapsed, flush=True)


def sampled_duplex(form: str, pairs: int, rng) -> list:
    """Watson-Crick pairs and steps about B-DNA or A-RNA, the spreads of the tests' sampler."""
    letters = "ACGT" if form == "B" else "ACGU"
    rows = []
    for _ in range(pairs):
        first = letters[rng.integers(4)]
        second = {"A": "T" if form == "B" else "U", "G": "C", "C": "G", "T": "A", "U": "A"}[first]
        a = lambda c, s: c + s * rng.standard_normal()
        if form == "B":
            step = [a(0, 3), a(0.4, 5), a(36, 5), a(0, 0.4), a(-1.1, 0.4), a(3.38, 0.2)]
        else:
            step = [a(0, 3), a(8.8, 4), a(31.5, 4), a(0, 0.4), a(-2.75, 0.4), a(3.7, 0.2)]
        pair = [a(0, 5), a(0, 3), a(-10, 5), a(0, 0.2), a(0, 0.2), a(2.86, 0.1)]
        rows.append((first, second, step, pair))
    return rows


def direct_parameters(rows: list) -> str:
    text = "%d 0 1\n" % len(rows)
    for first, second, step, pair in rows:
        text += "%s %s W WC  " % (first, second) + "".join("%8.2f" % v for v in step + pair) + "\n"
    return text


def section_sampled(programs: Programs, args) -> None:
    print("== sampled duplexes: %d of each form, 10 pairs, seed %d" % (args.samples, args.seed))
    rng = np.random.default_rng(args.seed)
    for form, kind in (("B", "dna"), ("A", "rna")):
        steps = closed = 0
        worst_contacts = {"HH": 99.0, "Hheavy": 99.0, "heavy": 99.0}
        with_contacts = {"HH": 0, "Hheavy": 0, "heavy": 0}
        input_clash = 0
        kinds = {}
        moved, energies = [], []
        times = []
        for n in range(args.samples):
            with tempfile.TemporaryDirectory(prefix="strandor-sampled-") as d:
                shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
                pathlib.Path(d, "parameter.loc").write_text(direct_parameters(sampled_duplex(form, 10, rng)))
                t0 = time.perf_counter()
                run = programs.run(d, ["--model", "m.pdb", "--kind", kind])
                times.append(time.perf_counter() - t0)
                chains = list(read_chains(os.path.join(d, "m.pdb")).values())
                model_steps = sum(len(c) - 1 for c in chains)
                steps += model_steps
                closed += model_steps - len(open_steps(run.stderr))
                contacts = close_contacts(chains)
                for cls in contacts:
                    bb = [c for c in contacts[cls] if not c[3]]
                    for c in bb:
                        key = " .. ".join(sorted(x.split(":")[1] for x in c[1:3]))
                        kinds[key] = kinds.get(key, 0) + 1
                    if bb:
                        with_contacts[cls] += 1
                        worst_contacts[cls] = min(worst_contacts[cls], bb[0][0])
                    if any(c[3] for c in contacts[cls]):
                        input_clash += cls == "heavy"
                if not args.no_openmm and n < args.openmm_samples:
                    e0, _, m = openmm_measure(os.path.join(d, "m.pdb"))
                    moved.append(m)
                    energies.append(e0)
        print("%s-like: %d of %d steps closed (%.2f%%); models with a contact involving a backbone atom: "
              "H-H<1.8 %d, H-X<2.2 %d, X-X<2.6 %d (closest %.2f, %.2f, %.2f A); models whose bases alone "
              "clash (X-X<2.6): %d; median run %.3f s"
              % (form, closed, steps, 100.0 * closed / steps, with_contacts["HH"], with_contacts["Hheavy"],
                 with_contacts["heavy"], worst_contacts["HH"], worst_contacts["Hheavy"], worst_contacts["heavy"],
                 input_clash, statistics.median(times)))
        common = sorted(kinds.items(), key=lambda kv: -kv[1])[:8]
        print("  contacts with a backbone atom, commonest pairs of names: " + ", ".join("%s %d" % kv for kv in common))
        if moved:
            print("  OpenMM on the first %d: energy as built %.0f to %.0f kJ/mol, heavy atoms moved %.2f-%.2f A"
                  % (len(moved), min(energies), max(energies), min(moved), max(moved)), flush=True)


def random_sequence_input(directory, pairs: int, seed: int) -> None:
    rng = np.random.default_rng(seed)
    seq = "".join("ACGT"[k] for k in rng.integers(4, size=pairs + 1))
    pathlib.Path(directory, "sequence.ply").write_text("".join(seq[i:i + 60] + "\n" for i in range(0, len(seq), 60)))
    steps = (ROOT / "examples" / "bdna" / "parameter.loc").read_text().split("\n", 1)[1]
    pathlib.Path(directory, "parameter.loc").write_text("%d 1 1\n" % pairs + steps)


def timed(command, directory, cpus=None):
    start = time.perf_counter()
    p = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s: status %d" % (command, os.waitstatus_to_exitcode(status)))
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def section_speed(programs: Programs, args) -> None:
    one = {0}
    print("== speed: whole process, one processor (affinity {0}, as taskset -c 0), %d runs of each, medians" % args.runs)
    with tempfile.TemporaryDirectory(prefix="strandor-speed-") as d:
        shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
        random_sequence_input(d, 290, args.seed)
        plain, model = [], []
        prog = str(programs.strandor)
        for _ in range(args.runs):
            for name in ("allatoms.pdb", "double.hlx", "m.cif"):
                pathlib.Path(d, name).unlink(missing_ok=True)
            plain.append(timed([prog], d, one))
            for name in ("allatoms.pdb", "double.hlx", "m.cif"):
                pathlib.Path(d, name).unlink(missing_ok=True)
            model.append(timed([prog, "--model", "m.cif"], d, one))
        cpu0 = statistics.median(t[1] for t in plain)
        cpu1 = statistics.median(t[1] for t in model)
        ratio = statistics.median(m[1] / max(p[1], 1e-4) for m, p in zip(model, plain))
        print("random 290-pair sequence (seed %d, the bdna example's steps): without --model %.1f ms CPU (%.1f ms wall), "
              "--model m.cif %.1f ms CPU (%.1f ms wall): %.1fx (median of run-by-run ratios %.1fx)"
              % (args.seed, cpu0 * 1e3, statistics.median(t[0] for t in plain) * 1e3, cpu1 * 1e3,
                 statistics.median(t[0] for t in model) * 1e3, cpu1 / cpu0, ratio))
        print("  open steps in the 290-pair model: %d" % len(open_steps(programs.run(d, ["--model", "m.cif"]).stderr)))
    with tempfile.TemporaryDirectory(prefix="strandor-speed-") as d:
        shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
        random_sequence_input(d, 10000, args.seed)
        rows = [timed([str(programs.strandor), "--model", "m.cif"], d, one) for _ in range(3)]
        bases = [timed([str(programs.strandor), "--model", "b.cif", "--bases-only"], d, one) for _ in range(3)]
        print("random 10,000-pair sequence, --model m.cif: %.2f s CPU (%.2f s wall); --bases-only %.2f s CPU"
              % (statistics.median(r[1] for r in rows), statistics.median(r[0] for r in rows),
                 statistics.median(r[1] for r in bases)))
        print("  open steps in the 10,000-pair model: %d" % len(open_steps(programs.run(d, ["--model", "m.cif"]).stderr)),
              flush=True)


def stereo_names(chains: list) -> dict:
    """What the names say about where each methylene hydrogen stands.

    H2'' (DNA) is the C2' hydrogen on O3''s side of the ring, nearly cis to
    it about C2'-C3' (where ribose has O2'), H2' the other; H5'' is the
    pro-R hydrogen of C5' (with it ranked above H5', O5' > C4' > H5''
    turn clockwise seen from H5'). Returns, per rule, how many residues
    keep it and how many break it."""
    out = {"H2'' cis to O3'": [0, 0], "H5'' pro-R": [0, 0], "OP1, OP2 by the PDB's rule": [0, 0]}
    for rows in chains:
        for r in rows:
            g = r.get
            turn = phosphate_turn(r)
            if turn is not None:
                out["OP1, OP2 by the PDB's rule"][0 if turn > 0 else 1] += 1
            if g("H2''") is not None and g("H2'") is not None:
                cis = abs(dihedral(g("H2''"), g("C2'"), g("C3'"), g("O3'"))) < abs(dihedral(g("H2'"), g("C2'"), g("C3'"), g("O3'")))
                out["H2'' cis to O3'"][0 if cis else 1] += 1
            if g("H5''") is not None and g("H5'") is not None:
                c = g("C5'")
                volume = np.dot(np.cross(g("O5'") - c, g("C4'") - c), g("H5''") - c)
                out["H5'' pro-R"][0 if volume < 0 else 1] += 1
    return out


def section_names(programs: Programs, args) -> None:
    """Each methylene and amino hydrogen's name, by its stereochemistry and
    against OpenMM's Modeller.addHydrogens."""
    import random
    from openmm import app, unit
    print("== hydrogen names")
    reference = [SHARED / "fiber-bdna-12.pdb", SHARED / "fiber-arna-12.pdb"]
    for path in reference:
        print("  reference %s: %s" % (path.name, stereo_names(list(read_chains(path).values()))))
    forcefield = app.ForceField("amber14-all.xml", "implicit/gbn2.xml")
    pairs = [("H2'", "H2''"), ("H5'", "H5''"), ("H21", "H22"), ("H41", "H42"), ("H61", "H62")]
    for title, example, kind in (("bdna example", "bdna", "dna"), ("arna example", "arna", "rna")):
        with tempfile.TemporaryDirectory(prefix="strandor-names-") as d:
            shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
            for f in (ROOT / "examples" / example).iterdir():
                if f.suffix != ".md":
                    shutil.copy(f, d)
            programs.run(d, ["--model", "m.pdb", "--kind", kind])
            print("  %s, our model: %s" % (title, stereo_names(list(read_chains(os.path.join(d, "m.pdb")).values()))))
            pdb = app.PDBFile(os.path.join(d, "m.pdb"))
            ours = {(a.residue.chain.id, a.residue.id, a.name): np.array(x)
                    for a, x in zip(pdb.topology.atoms(), pdb.positions.value_in_unit(unit.angstrom))}
            for seed in range(args.name_seeds):
                random.seed(seed)  # Modeller starts each added hydrogen near its parent, at random
                modeller = app.Modeller(pdb.topology, pdb.positions)
                modeller.delete([a for a in modeller.topology.atoms() if a.element.symbol == "H"])
                modeller.addHydrogens(forcefield)
                theirs = {(a.residue.chain.id, a.residue.id, a.name): np.array(x)
                          for a, x in zip(modeller.topology.atoms(), modeller.positions.value_in_unit(unit.angstrom))}
                words = []
                for x, y in pairs:
                    same = swapped = 0
                    for key in ours:
                        other = (key[0], key[1], y)
                        if key[2] == x and other in ours and key in theirs:
                            near_x = np.linalg.norm(theirs[key] - ours[key]) < np.linalg.norm(theirs[key] - ours[other])
                            same += near_x
                            swapped += not near_x
                    if same + swapped:
                        words.append("%s on our %s %d, on our %s %d" % (x, x, same, y, swapped))
                print("    OpenMM addHydrogens, random.seed(%d): %s" % (seed, "; ".join(words)), flush=True)



# ---------------------------------------------------------------- the closure's sketch

FAMILIES = {  # chi, epsilon, zeta, alpha, beta, gamma (docs/backbone.md's table)
    "BI": (-105, -175, -100, -60, 175, 50),
    "BII": (-90, -115, 175, -60, 175, 50),
    "A": (-160, -150, -70, -65, 175, 55),
}
SLIDE_A = -2.6  # the fits: B-DNA steps -2.49 (1BNA) and above, A-form steps -2.67 (fibres) and below
PROTOTYPE_SET = ["P", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "C1'"]


def template_points(unit: Residue) -> list:
    names = (["C1'", "N9", "C4", "C8"] if unit.purine else ["C1'", "N1", "C2", "C6"]) + \
        ["O4'", "C2'", "C3'", "C4'", "C5'", "O3'", "O5'"]
    return [unit.get(n) for n in names]


def step_form(loc_path) -> list:
    """Per step of the fitted parameter file: slide (A)."""
    rows = [line for line in open(loc_path).read().split("\n")[1:] if line.strip()]
    return [float(line[10:][32:40]) for line in rows]


def section_prototype(programs: Programs, args) -> None:
    build = pathlib.Path(args.bench_build).resolve() / "bench" / "closure_prototype"
    if not build.exists():
        sys.exit("%s: not built (cmake -S . -B build-bench -DSTRANDOR_BUILD_BENCHMARKS=ON && cmake --build build-bench "
                 "--target closure_prototype)" % build)
    print("== the sequential builder with the exact closure (bench/closure_prototype.cpp): rigid fibre sugars, "
          "closures ranked by the families' classes; RMSD over %s" % " ".join(PROTOTYPE_SET))
    for title, path, fit_args, kind, pairs, form in real_cases():
        with tempfile.TemporaryDirectory(prefix="strandor-sketch-") as d:
            shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
            loc = programs.fit_structure(d, path, fit_args)
            programs.run(d, [str(loc), "--model", "m.pdb", "--kind", kind])
            model = read_chains(os.path.join(d, "m.pdb"))
            slides = step_form(loc)
            sugars = {"B": fibre_units("bdna"), "A": fibre_units("adna" if kind == "dna" else "arna")}
            text = []
            for name, centre in FAMILIES.items():
                text.append("family %s %s" % (name, " ".join(str(v) for v in centre)))
            for fam, units in (("BI", sugars["B"]), ("BII", sugars["B"]), ("A", sugars["A"])):
                for kind_of, letter in (("R", "A"), ("Y", "C" if "C" in units else "U")):
                    unit = units[letter]
                    text.append("template %s.%s %s" % (fam, kind_of, " ".join("%.4f %.4f %.4f" % tuple(p) for p in template_points(unit))))
                    text.append("family %s.%s %s" % (fam, kind_of, " ".join(str(v) for v in FAMILIES[fam])))
            results = {}
            for mode in ("all families", "family from the form"):
                lines = list(text)
                for ci, (cid, chain) in enumerate(model.items()):
                    lines.append("chain %s %d" % (cid, len(chain)))
                    for r in chain:
                        pts = glycosidic(r)
                        lines.append("residue %s %s" % (r.name, " ".join("%.4f %.4f %.4f" % tuple(p) for p in pts)))
                    n = len(chain)
                    for i in range(n - 1):
                        # The step's slide in the fit (strand II runs the other way along the pairs).
                        k = i if ci == 0 else n - 2 - i
                        if mode == "all families":
                            names = ["BI", "BII", "A"]
                        else:
                            names = ["A"] if slides[k] < SLIDE_A else ["BI", "BII"]
                        if i == 0:
                            lines.append("first %s.%s" % (names[0], "R" if chain[0].purine else "Y"))
                        y = "R" if chain[i + 1].purine else "Y"
                        lines.append("step " + " ".join("%s.%s" % (f, y) for f in names))
                p = subprocess.run([str(build)], input="\n".join(lines) + "\n", capture_output=True, text=True)
                if p.returncode != 0:
                    raise RuntimeError(p.stderr)
                built = {cid: [Residue(r.name, {n_: xyz for n_, xyz in r.atoms.items() if n_ not in NOT_BASE or n_ == "C1'"})
                               for r in chain] for cid, chain in model.items()}
                links = []
                for line in p.stdout.splitlines():
                    w = line.split()
                    if w[0] == "atom" and w[3] not in ("CX", "CY", "N"):
                        built[w[1]][int(w[2])].atoms[w[3]] = np.array([float(v) for v in w[4:7]])
                    elif w[0] == "link":
                        links.append(w)
                results[mode] = (built, links)
            ref = read_chains(path)
            corr = correspondence(model, ref, pairs)

            def measure(chains):
                # The model's own frame to the structure's, by the fitted atoms.
                pp, qq = [], []
                for mc, i, rc, k in corr:
                    for n_, xyz in model[mc][i].atoms.items():
                        if (n_ not in NOT_BASE or n_ == "C1'") and element_of(n_) != "H" and n_ in ref[rc][k].atoms:
                            pp.append(xyz)
                            qq.append(ref[rc][k].atoms[n_])
                rot, t = kabsch(np.array(pp), np.array(qq))
                sq = []
                for mc, i, rc, k in corr:
                    for n_ in PROTOTYPE_SET:
                        a, b = chains[mc][i].get(n_), ref[rc][k].get(n_)
                        if a is not None and b is not None:
                            sq.append(float(((rot @ a + t - b) ** 2).sum()))
                moved = {c: [Residue(r.name, {n_: rot @ x + t for n_, x in r.atoms.items()}) for r in rows] for c, rows in chains.items()}
                ag = [0, 0]
                pk = [0, 0]
                index_of = {(mc, i): (rc, k) for mc, i, rc, k in corr}
                for mc, i, rc, k in corr:
                    tm, tr = torsions(moved[mc], i), torsions(ref[rc], k)
                    same_prev = i > 0 and index_of.get((mc, i - 1)) == (rc, k - 1)
                    for key in ("alpha", "gamma"):
                        if key in tm and key in tr and (key != "alpha" or same_prev):
                            ag[1] += 1
                            ag[0] += abs(wrap(tm[key] - tr[key])) <= 60
                    a, b = pucker_phase(moved[mc][i]), pucker_phase(ref[rc][k])
                    if a is not None and b is not None:
                        pk[1] += 1
                        pk[0] += north(a) == north(b)
                return math.sqrt(sum(sq) / len(sq)), ag, pk

            today = measure(model)
            print("-- %s" % title)
            print("  today's model:        RMSD %.2f A; alpha, gamma within 60: %d of %d; pucker class %d of %d"
                  % (today[0], *today[1], *today[2]))
            for mode, (built, links) in results.items():
                m = measure(built)
                fams = {}
                for w in links:
                    if "family" in w:
                        fams[w[w.index("family") + 1].split(".")[0]] = fams.get(w[w.index("family") + 1].split(".")[0], 0) + 1
                opened = sum(1 for w in links if w[-1] == "open")
                print("  sketch, %-20s RMSD %.2f A; alpha, gamma within 60: %d of %d; pucker class %d of %d; families %s; "
                      "steps with no closure %d" % (mode + ":", m[0], *m[1], *m[2], fams, opened), flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sections", nargs="*", default=["real", "sampled", "speed", "names"])
    parser.add_argument("--build", default=str(ROOT / "build-tests"))
    parser.add_argument("--samples", type=int, default=60)
    parser.add_argument("--seed", type=int, default=20261220)
    parser.add_argument("--openmm-samples", type=int, default=6)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--no-openmm", action="store_true")
    parser.add_argument("--name-seeds", type=int, default=4)
    parser.add_argument("--bench-build", default=str(ROOT / "build-bench"),
                        help="a build with -DSTRANDOR_BUILD_BENCHMARKS=ON, for the prototype section")
    args = parser.parse_args()
    programs = Programs(pathlib.Path(args.build).resolve())
    for section in args.sections:
        {"real": section_real, "sampled": section_sampled, "speed": section_speed, "names": section_names,
         "prototype": section_prototype}[section](programs, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
