"""strandor.build_legacy against the program: the model files byte for byte,
the console, the stops (console, standard error, exit status), the
refusals, and what a model hands out per atom. test_generated_runs.py
holds the same comparison on generated runs."""
import math
import pickle

import gemmi
import numpy as np
import pytest

import strandor
from conftest import SOURCE, TEMPLATES, example_files, run_program


def open_step_variant():
    """The noncanonical example with the rise of record 5 at 7 A: strand II
    cannot close its step 3-4."""
    parameter, _ = example_files("noncanonical")
    lines = parameter.splitlines(keepends=True)
    lines[5] = lines[5][:50] + "    7.00" + lines[5][58:]
    return "".join(lines), None


# (what, the inputs, the words beside --model, build_legacy's options)
CASES = [
    ("bdna, sequence mode", example_files("bdna"), [], {}),
    ("bdna, bases only", example_files("bdna"), ["--bases-only"], {"bases_only": True}),
    ("arna, direct mode", example_files("arna"), [], {}),
    ("noncanonical", example_files("noncanonical"), [], {}),
    ("noncanonical named as DNA", example_files("noncanonical"), ["--kind", "dna"], {"kind": "dna"}),
    ("an open step", open_step_variant(), [], {}),
]


@pytest.mark.parametrize("what,files,words,options", CASES, ids=[c[0] for c in CASES])
def test_the_models_files_are_the_programs_byte_for_byte(run_dir, tmp_path, what, files, words, options):
    parameter, sequence = files
    model = strandor.build_legacy(parameter, sequence, templates=TEMPLATES, name="m", **options)
    for extension, text in ((".cif", model.to_mmcif()), (".pdb", model.to_pdb())):
        d = run_dir(parameter, sequence)
        out, err, status = run_program(d, ["--model", "m" + extension, *words])
        assert status == 0, err
        expected = (d / ("m" + extension)).read_bytes()
        assert text.encode() == expected
        model.write(tmp_path / ("written" + extension))
        assert (tmp_path / ("written" + extension)).read_bytes().replace(b"written", b"m") == expected
        assert model.console.encode() == out
        notes = [f"open step: chain {s.chain} (strand {'I' if s.chain == 'A' else 'II'}), residues "
                 f"{s.step}-{s.step + 1}, O3'-P {s.distance:.3f} A" for s in model.open_steps]
        notes += [f"released nucleotide: chain {n.chain} (strand {'I' if n.chain == 'A' else 'II'}), residue "
                  f"{n.residue}, alpha/gamma/pucker let out of the A-DNA classes to close its step: alpha "
                  f"{'none' if n.alpha is None else format(n.alpha, '.1f')}, gamma {n.gamma:.1f}, phase {n.phase:.1f}"
                  for n in model.released]
        assert "".join(line + "\n" for line in notes).encode() == err
    if what == "an open step":
        assert [(s.chain, s.step) for s in model.open_steps] == [("B", 3)]
    # Built as DNA, the noncanonical example lets two nucleotides of each
    # strand out of the A classes to close their steps.
    let_go = {"noncanonical named as DNA": [("A", 6), ("A", 7), ("B", 3), ("B", 4)]}
    assert [(n.chain, n.residue) for n in model.released] == let_go.get(what, [])
    for n in model.released:
        assert math.isfinite(n.alpha) and math.isfinite(n.gamma) and 0 <= n.phase < 360
    # Pickled, the model keeps its released nucleotides exactly.
    again = pickle.loads(pickle.dumps(model))
    assert again.released == model.released and again.open_steps == model.open_steps
    # Another name is another data block and entry, and nothing else.
    assert model.to_mmcif(name="other") == model.to_mmcif().replace("data_m\n", "data_other\n", 1).replace(
        "_entry.id m\n", "_entry.id other\n", 1)


def test_each_atoms_names_numbers_and_place_are_the_files(run_dir):
    parameter, sequence = example_files("noncanonical")
    model = strandor.build_legacy(parameter, sequence, templates=TEMPLATES, name="m")
    d = run_dir(parameter, sequence)
    run_program(d, ["--model", "m.cif"])
    st = gemmi.read_structure(str(d / "m.cif"))
    atoms = [(ch.name, r.seqid.num, r.name, a.name, a.element.name, a.pos.tolist()) for ch in st[0] for r in ch for a in r]
    assert len(model) == len(atoms) == model.coordinates.shape[0]
    assert list(model.chain_ids) == [a[0] for a in atoms]
    assert list(model.residue_numbers) == [a[1] for a in atoms]
    assert list(model.residue_names) == [a[2] for a in atoms]
    assert list(model.atom_names) == [a[3] for a in atoms]
    assert list(model.elements) == [a[4] for a in atoms]
    xyz = np.array([a[5] for a in atoms])
    assert model.coordinates.dtype == np.float64
    assert np.abs(model.coordinates - xyz).max() <= 0.0005
    assert [(c.id, c.kind, c.sequence, c.residues) for c in model.chains] == [
        ("A", "rna", "CAGUGGC", 7), ("B", "rna", "GUCACGG", 7)]
    assert model.chains[1].residue_names == ("G", "U", "C", "A", "C", "G", "G")
    # gemmi's structure of the model is the file's.
    g = model.to_gemmi()
    assert isinstance(g, gemmi.Structure)
    assert [(ch.name, r.seqid.num, r.name, a.name, a.element.name, a.pos.tolist()) for ch in g[0] for r in ch for a in r] \
        == atoms
    assert [e.name for e in g.entities] == [e.name for e in st.entities]


def test_paths_texts_and_bytes_give_the_same_model(tmp_path):
    parameter, sequence = example_files("bdna")
    by_text = strandor.build_legacy(parameter, sequence, templates=TEMPLATES).to_mmcif()
    (tmp_path / "p.loc").write_text(parameter)
    (tmp_path / "s.ply").write_text(sequence)
    assert strandor.build_legacy(tmp_path / "p.loc", tmp_path / "s.ply", templates=TEMPLATES).to_mmcif() == by_text
    assert strandor.build_legacy(parameter.encode(), sequence.encode(), templates=str(TEMPLATES)).to_mmcif() \
        == by_text


# A stop's message, console, standard error and status: each as the program's.
STOPS = [
    ("no sequence file", example_files("bdna")[0], None, TEMPLATES,
     "Pair 1: the step ?? is not in the step table", 1),
    ("a short sequence", example_files("bdna")[0], "CGCGAATTCGCG\n", TEMPLATES,
     "Pair 12: the step G? is not in the step table", 1),
    ("no template file", example_files("arna")[0], None, None,
     "Please copy DataSet.dat file at /usr/local/bin before runing the program", 1),
    ("fewer records than the header's pairs", "3 0 1\n" + example_files("arna")[0].splitlines(True)[1], None,
     TEMPLATES, "end-of-file during read, unit 2, file parameter.loc", 24),
    ("a bad number", example_files("arna")[0].replace("10.8115", "10.8x15"), None, TEMPLATES,
     "input conversion error, unit 2, file parameter.loc", 64),
    ("an empty parameter file", "", None, TEMPLATES, "end-of-file during read, unit 2, file parameter.loc", 24),
]


@pytest.mark.parametrize("what,parameter,sequence,templates,message,status", STOPS, ids=[s[0] for s in STOPS])
def test_a_stop_raises_the_programs_stop(run_dir, what, parameter, sequence, templates, message, status):
    d = run_dir(parameter, sequence, templates)
    out, err, program_status = run_program(d, ["--model", "m.cif"])
    with pytest.raises(strandor.StopError) as stop:
        strandor.build_legacy(parameter, sequence, templates=d / "DataSet.dat")
    e = stop.value
    assert isinstance(e, strandor.Error)
    assert str(e) == message
    assert (e.console.encode(), e.stderr.encode(), e.status) == (out, err, program_status)
    assert e.status == status


def test_what_the_model_file_refuses_is_refused_with_its_message(run_dir, tmp_path, monkeypatch):
    parameter, sequence = example_files("bdna")
    d = run_dir(parameter, sequence)
    _, err, status = run_program(d, ["--model", "m.cif", "--kind", "rna"])
    assert status == 1
    with pytest.raises(strandor.ModelError) as refused:
        strandor.build_legacy(parameter, sequence, templates=TEMPLATES, kind="rna")
    assert err.decode() == f"model file m.cif not written: {refused.value}\n"

    # Ten thousand residues a chain: more than a PDB file numbers.
    long = "10000 0 1\n" + "A U W WC      0.00    0.00   36.00    0.00    0.00    0.50\n" * 10000
    d = run_dir(long)
    _, err, status = run_program(d, ["--model", "m.pdb", "--bases-only"])
    model = strandor.build_legacy(long, templates=TEMPLATES, bases_only=True)
    monkeypatch.chdir(tmp_path)
    with pytest.raises(strandor.ModelFileError) as refused:
        model.write("m.pdb")
    assert (err.decode(), status) == (f"{refused.value}\n", 1)
    assert not refused.value.output_failure and not (tmp_path / "m.pdb").exists()
    with pytest.raises(strandor.ModelFileError, match="more than the 9999 a PDB file numbers"):
        model.to_pdb()
    assert model.to_mmcif().count("\nATOM ") == len(model)

    small = strandor.build_legacy(parameter, sequence, templates=TEMPLATES, bases_only=True)
    with pytest.raises(strandor.ModelFileError) as failed:
        small.write(tmp_path / "no" / "such" / "m.cif")
    assert failed.value.output_failure
    assert str(failed.value) == f"cannot write model file {tmp_path}/no/such/m.cif: No such file or directory"
    _, err, status = run_program(run_dir(parameter, sequence), ["--model", "m.txt"])
    with pytest.raises(strandor.ModelFileError) as refused:
        small.write("m.txt")
    assert (err.decode(), status) == (f"strandor: {refused.value}\n", 1)
    with pytest.raises(ValueError, match="kind must be"):
        strandor.build_legacy(parameter, sequence, templates=TEMPLATES, kind="protein")
