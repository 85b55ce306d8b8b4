"""strandor.build against `strandor --sequence` and `--steps`: the model
files byte for byte, the open steps, and every refusal with the program's
message and status."""
import concurrent.futures
import pickle
import shutil

import pytest

import strandor
from conftest import TEMPLATES, run_program

# Ten unique steps of a gently curved B-like helix, in the standard frame.
CURVED = ("# step shift slide rise tilt roll twist\n"
          "AA 0.00 -0.10 3.30 0.0 4.0 35.5\nAC 0.10 -0.40 3.35 0.5 1.0 33.0\nAG 0.05 -0.20 3.30 -0.3 3.5 30.5\n"
          "AT 0.00 -0.60 3.30 0.0 1.0 32.0\nCA 0.10 0.30 3.35 0.2 5.5 36.0\nCC 0.00 -0.10 3.35 -0.1 4.5 34.0\n"
          "CG 0.00 0.40 3.35 0.0 6.0 36.5\nGA -0.10 -0.10 3.40 0.4 2.5 37.0\nGC 0.00 -0.10 3.40 0.0 0.5 38.0\n"
          "TA 0.00 0.00 3.35 0.0 3.0 37.0\n")
# Steps that pull the pairs apart: the backbone cannot close.
FAR = "".join(f"{step} 0 0 6.5 0 0 36\n" for step in ("AA", "AC", "AG", "AT", "CA", "CC", "CG", "GA", "GC", "TA"))


@pytest.fixture
def run_dir(tmp_path):
    d = tmp_path / "run"
    d.mkdir()
    shutil.copy(TEMPLATES, d / "DataSet.dat")
    (d / "curved.txt").write_text(CURVED)
    (d / "far.txt").write_text(FAR)
    (d / "short.txt").write_text("AA 0 -0.2 3.3 0 1 36\n")
    (d / "bad.txt").write_text("AA 0 -0.2 3.3 0 1 36\nAC 0 -0.2 3.3 0 1 thirty\n")
    return d


def words_of(sequence=None, form=None, partner=None, pairs=None, step_table=None, kind=None, bases_only=False):
    words = ["--sequence", sequence]
    if form:
        words += ["--form", form]
    if partner:
        words += ["--partner", partner]
    for k, name in (pairs or {}).items():
        words += ["--pair", f"{k}={name}"]
    if step_table:
        words += ["--step-table", step_table]
    if kind:
        words += ["--kind", kind]
    if bases_only:
        words += ["--bases-only"]
    return words


BUILDS = [
    dict(sequence="GATTACAG"),
    dict(sequence="gauuacag", form="a-rna"),
    dict(sequence="GCGATATCGCGC", form="a-dna"),
    dict(sequence="GATTACAG", partner="CUGUAAUC"),
    dict(sequence="GCGGAGUCGC", pairs={4: "wobble", 6: "sheared"}),
    dict(sequence="GATTACAG", step_table="curved.txt"),
    dict(sequence="GAUC", kind="dna", bases_only=True),
    dict(sequence="GATC", step_table="far.txt"),  # a step left open
    # A '+' pair in both strand orders: the run tries it turned over where
    # a step stays open.
    dict(sequence="GCGCGACGCGCG", partner="CGCGCGUCGCGC", form="a-rna", pairs={6: "hoogsteen"}),
    dict(sequence="GCGCGUCGCGCG", partner="CGCGCGACGCGC", form="a-rna", pairs={6: "hoogsteen"}),
]


@pytest.mark.parametrize("case", BUILDS, ids=lambda c: " ".join(f"{k}={v}" for k, v in c.items()))
def test_a_build_is_the_programs_model_file_byte_for_byte(run_dir, monkeypatch, case):
    out, err, status = run_program(run_dir, [*words_of(**case), "--model", "m.cif", "--allow-open"])
    assert status == 0, err
    assert out == b""
    pdb_out, _, pdb_status = run_program(run_dir, [*words_of(**case), "--model", "m.pdb", "--allow-open"])
    assert pdb_status == 0
    monkeypatch.chdir(run_dir)  # the step table's path is taken as the program takes it
    options = {k: v for k, v in case.items() if k != "sequence"}
    if "kind" not in options:
        options["kind"] = "auto"
    model = strandor.build(case["sequence"], templates=TEMPLATES, name="m", **options)
    assert model.to_mmcif().encode() == (run_dir / "m.cif").read_bytes()
    assert model.to_pdb().encode() == (run_dir / "m.pdb").read_bytes()
    (run_dir / "again").mkdir()
    model.write(run_dir / "again" / "m.cif")
    assert (run_dir / "again" / "m.cif").read_bytes() == (run_dir / "m.cif").read_bytes()
    # The program's open-step lines, one for each open step of the model.
    lines = [line for line in err.decode().splitlines() if line.startswith("open step:")]
    assert len(lines) == len(model.open_steps)
    assert (len(model.open_steps) > 0) == (case.get("step_table") == "far.txt")
    assert pickle.loads(pickle.dumps(model)).to_mmcif() == model.to_mmcif()


def test_steps_build_the_standard_parameter_file_as_the_program_does(run_dir):
    # The program writes a duplex's standard parameter file beside its model;
    # built again through --steps, by path and by text.
    _, err, status = run_program(run_dir, ["--sequence", "GCGGAGUCGC", "--pair", "4=wobble", "--model", "d.cif",
                                           "--parameters", "d.par"])
    assert status == 0, err
    _, err, status = run_program(run_dir, ["--steps", "d.par", "--model", "s.cif"])
    assert status == 0, err
    want = (run_dir / "s.cif").read_bytes()
    for steps in (run_dir / "d.par", str(run_dir / "d.par"), (run_dir / "d.par").read_text()):
        assert strandor.build(steps=steps, templates=TEMPLATES, name="s").to_mmcif().encode() == want
    _, _, status = run_program(run_dir, ["--steps", "d.par", "--bases-only", "--model", "b.pdb"])
    assert status == 0
    assert strandor.build(steps=run_dir / "d.par", bases_only=True, templates=TEMPLATES,
                          name="b").to_pdb().encode() == (run_dir / "b.pdb").read_bytes()


REFUSED = [
    dict(sequence="GATXACA"),
    dict(sequence="GATTACA", partner="TTT"),
    dict(sequence="GATTUCA"),
    dict(sequence="GATTACA", kind="rna"),
    dict(sequence="GATTACA", form="z-dna"),
    dict(sequence="GATTACA", partner="GATTACA"),
    dict(sequence="GCGGAGUCGC", pairs={2: "wobble"}),
    dict(sequence="GCGG", pairs={9: "wobble"}),
    dict(sequence="GCGG", pairs={"two": "wobble"}),
    dict(sequence="GCGG", pairs={2: "kink"}),
    dict(sequence="GATTACA", step_table="short.txt"),
    dict(sequence="GATTACA", step_table="none.txt"),
    dict(sequence="GATTACA", step_table="bad.txt"),
]


@pytest.mark.parametrize("case", REFUSED, ids=lambda c: " ".join(f"{k}={v}" for k, v in c.items()))
def test_what_the_program_refuses_raises_its_message(run_dir, monkeypatch, case):
    _, err, status = run_program(run_dir, [*words_of(**case), "--model", "m.cif"])
    assert status != 0 and err.startswith(b"strandor: ")
    monkeypatch.chdir(run_dir)
    options = {k: v for k, v in case.items() if k != "sequence"}
    with pytest.raises(strandor.InputError) as refused:
        strandor.build(case["sequence"], templates=TEMPLATES, **options)
    assert (f"strandor: {refused.value}\n".encode(), refused.value.status) == (err, status)


def test_a_refused_standard_parameter_file_names_its_line_and_field(run_dir):
    _, _, status = run_program(run_dir, ["--sequence", "GATC", "--model", "d.cif", "--parameters", "d.par"])
    assert status == 0
    lines = (run_dir / "d.par").read_text().splitlines(keepends=True)
    fields = lines[-1].split()
    lines[-1] = lines[-1].replace(fields[-1], "x" * len(fields[-1]))  # the last twist
    (run_dir / "s.par").write_text("".join(lines))
    _, err, status = run_program(run_dir, ["--steps", "s.par", "--model", "m.cif"])
    assert status == 1 and err.startswith(b"strandor: ")
    with pytest.raises(strandor.ParameterFileError) as refused:
        strandor.build(steps=str(run_dir / "s.par"), templates=TEMPLATES)
    e = refused.value
    assert f"strandor: {e}\n".replace(str(run_dir / "s.par"), "s.par").encode() == err
    assert e.line > 0 and e.field
    with pytest.raises(strandor.InputError, match="cannot open the standard parameter file"):
        strandor.build(steps=str(run_dir / "none.par"), templates=TEMPLATES)
    with pytest.raises(ValueError):
        strandor.build("GATC", steps=str(run_dir / "s.par"))


def test_builds_on_threads_are_the_serial_models():
    sequences = ["GATTACAG", "GCGCAATTGCGC", "CCGGAUCCGG", "ATATATAT"] * 4
    serial = [strandor.build(s, templates=TEMPLATES).to_mmcif() for s in sequences]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        threaded = list(pool.map(lambda s: strandor.build(s, templates=TEMPLATES).to_mmcif(), sequences))
    assert threaded == serial
