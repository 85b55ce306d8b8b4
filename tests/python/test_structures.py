"""strandor.analyze and strandor.fit: the reference tables of the standard
frame, every way of giving a structure, and the fit against strandor-fit
byte for byte, with the programs' messages."""
import subprocess

import gemmi
import numpy as np
import pytest

import strandor
from conftest import FIT_PROGRAM, SOURCE, TEMPLATES, example_files

TESTS = SOURCE / "tests"
FIBRE_ARNA = TESTS / "examples" / "reference" / "fiber-arna-12-base.pdb"
FIBRE_BDNA = TESTS / "examples" / "reference" / "fiber-bdna-12-base.pdb"
SRL = TESTS / "fit" / "srl-430d.pdb"
SRL_PAIRS = TESTS / "fit" / "srl-430d.pairs"


def reference_table(name):
    """(res1, res2, pair name, twelve values; the first row's step columns 0)."""
    rows = []
    for line in (TESTS / "standard" / "reference" / f"{name}.tsv").read_text().splitlines():
        if line.startswith("#"):
            continue
        f = line.split("\t")
        rows.append((int(f[1]), int(f[2]), f[3], [0.0 if v == "-" else float(v) for v in f[4:16]]))
    return rows


@pytest.mark.parametrize("table,structure,chains", [
    ("fiber-arna-12", FIBRE_ARNA, None),
    ("srl-430d", SRL, "A"),
])
def test_the_analysis_gives_the_reference_tables(table, structure, chains):
    """Every pair and step parameter to the table's four decimals (the
    reference's solver stops short of the exact rotation by up to 5e-6
    degrees and 4e-7 angstrom, which can move a value across a rounding
    boundary); 430D by a pair list given as pairs, with its CBV read as C."""
    rows = reference_table(table)
    if chains:
        a = strandor.analyze(structure, [(f"{chains}:{r1}", f"{chains}:{r2}") for r1, r2, _, _ in rows],
                             map={"CBV": "C"})
    else:
        a = strandor.analyze(structure)
    assert len(a) == len(rows) and a.step_parameters.shape == (len(rows) - 1, 6)
    assert a.pair_names == [r[2] for r in rows]
    assert [(int(x.split(":")[1]), int(y.split(":")[1])) for x, y in a.residues] == [(r[0], r[1]) for r in rows]
    assert not a.z_form
    for i, (_, _, _, values) in enumerate(rows):
        for k in range(12):
            if i == 0 and k >= 6:
                continue
            ours = a.pair_parameters[i][k] if k < 6 else a.step_parameters[i - 1][k - 6]
            assert abs(ours - values[k]) <= 5e-5 + (5e-6 if k % 6 >= 3 else 4e-7), (i, k)
    # The pair frames: orthonormal, right-handed, the origins a helix's.
    for axes in a.pair_axes:
        assert np.allclose(axes @ axes.T, np.eye(3), atol=1e-12) and np.linalg.det(axes) > 0
    assert np.linalg.norm(a.pair_origins[1] - a.pair_origins[0]) < 6


def test_every_way_of_giving_a_structure_gives_the_same_analysis(tmp_path):
    text = SRL.read_text()
    ways = {
        "a path": str(SRL),
        "a pathlib.Path": SRL,
        "its text": text,
        "its bytes": text.encode(),
        "a gemmi.Structure": gemmi.read_structure(str(SRL)),
        "a pair list's text": None,
    }
    expected = strandor.analyze(SRL, SRL_PAIRS, map={"CBV": "C"})
    for what, source in ways.items():
        if source is None:
            a = strandor.analyze(SRL, SRL_PAIRS.read_text(), map={"CBV": "C"})
        else:
            a = strandor.analyze(source, str(SRL_PAIRS), map={"CBV": "C"})
        assert a.pair_names == expected.pair_names and a.residues == expected.residues, what
        for field in ("pair_parameters", "step_parameters", "helical_parameters", "pair_origins", "pair_axes"):
            assert np.array_equal(getattr(a, field), getattr(expected, field)), (what, field)
    # A built model, as itself and as its file.
    parameter, sequence = example_files("bdna")
    model = strandor.build_legacy(parameter, sequence, templates=TEMPLATES)
    model.write(tmp_path / "m.cif")
    assert strandor.analyze(model).to_text() == strandor.analyze(tmp_path / "m.cif").to_text()


def test_the_parameter_file_holds_the_analysis():
    a = strandor.analyze(FIBRE_BDNA)
    for decimals, helical in ((4, False), (2, True)):
        lines = a.to_text(decimals=decimals, helical=helical).splitlines()
        assert lines[0].split()[:2] == ["12", "base-pairs"]
        assert lines[1].split()[0] == ("1" if helical else "0")
        steps = a.helical_parameters if helical else a.step_parameters
        for i, line in enumerate(lines[3:]):
            f = line.split()
            assert f[0] == a.pair_names[i] and all(len(v.split(".")[1]) == decimals for v in f[1:])
            values = np.array([float(v) for v in f[1:]])
            want = np.concatenate([a.pair_parameters[i], steps[i - 1] if i else np.zeros(6)])
            assert np.abs(values - want).max() <= 0.5 * 10.0 ** -decimals + 1e-12
        assert len(lines) == 3 + len(a)
    with pytest.raises(ValueError):
        a.to_text(decimals=3)


def fit_program(tmp_path, structure, *words):
    """strandor-fit's parameter file and report, or its message and status."""
    p = subprocess.run([FIT_PROGRAM, "--templates", str(TEMPLATES), "-o", "-", "--report",
                        str(tmp_path / "report.txt"), *words, str(structure)], capture_output=True, text=True)
    if p.returncode != 0:
        return p.stderr, p.returncode
    return p.stdout, (tmp_path / "report.txt").read_text()


@pytest.mark.parametrize("structure,pairs,letters,words", [
    (FIBRE_BDNA, None, None, []),
    (SRL, SRL_PAIRS, {"CBV": "C"}, ["--pairs", str(SRL_PAIRS), "--map", "CBV=C"]),
], ids=["fibre B-DNA", "430D with a pair list"])
def test_the_fit_is_strandor_fits_byte_for_byte(tmp_path, structure, pairs, letters, words):
    parameter_file, report = fit_program(tmp_path, structure, *words)
    f = strandor.fit(structure, pairs, map=letters, templates=TEMPLATES)
    assert f.parameter_text == parameter_file
    assert f.report == report
    # The arrays are the file's records, column for column.
    records = parameter_file.splitlines()[1:]
    assert len(f) == len(records) == f.step_parameters.shape[0]
    for i, record in enumerate(records):
        assert f.families[i] == record[:8]
        fields = [float(record[10 + 8 * k:18 + 8 * k]) for k in range(12)]
        assert np.allclose(f.step_parameters[i], fields[:6], atol=0) and np.allclose(f.pair_parameters[i], fields[6:], atol=0)
    assert f.model_rmsd is not None and f.model_rmsd < 0.05 and f.floor <= f.pairs_rmsd
    # The same from gemmi's structure; without the rebuild, no model figure.
    g = strandor.fit(gemmi.read_structure(str(structure)), pairs, map=letters, templates=TEMPLATES, rebuild=False)
    assert g.parameter_text == parameter_file and g.model_rmsd is None
    assert len(f.build(bases_only=True).chains[0].sequence) == len(f)


def test_what_the_programs_refuse_is_refused_with_their_messages(tmp_path):
    missing = tmp_path / "absent.pdb"
    message, status = fit_program(tmp_path, missing)
    for call in (strandor.analyze, lambda s: strandor.fit(s, templates=TEMPLATES)):
        with pytest.raises(strandor.StructureError) as refused:
            call(missing)
        assert (f"strandor-fit: {refused.value}\n", 1) == (message, status)
    (tmp_path / "bad.pairs").write_text("A:1 A:29\nA:2 A:99\n")
    message, status = fit_program(tmp_path, SRL, "--pairs", str(tmp_path / "bad.pairs"))
    with pytest.raises(strandor.StructureError) as refused:
        strandor.analyze(SRL, tmp_path / "bad.pairs")
    assert isinstance(refused.value, strandor.Error)
    assert (f"strandor-fit: {refused.value}\n", 1) == (message, status)
    with pytest.raises(strandor.StructureError, match="cannot read the structure"):
        strandor.analyze("not a structure\nat all\n")
    with pytest.raises(ValueError, match="map takes"):
        strandor.analyze(SRL, SRL_PAIRS, map={"CBV": "X"})
