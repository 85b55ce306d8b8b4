"""strandor.build_legacy against the program on the differential test's
generated runs (tests/differential/generate.py): every mode, odd fields,
every stop, cut and broken templates."""
import os
import pathlib
import random
import sys

import strandor
from conftest import SOURCE, TEMPLATES, run_program

sys.path.insert(0, str(SOURCE / "tests" / "differential"))
import generate  # noqa: E402

# The generated runs compared (fewer under the sanitizers, which run the
# program and the module some ten times slower).
RUNS = int(os.environ.get("STRANDOR_TEST_GENERATED_RUNS", "500"))


def generated_cases(count, seed=11):
    """The differential test's generated runs that read parameter.loc by its
    default name (no legacy words)."""
    bases = [str(TEMPLATES)] + sorted(str(p) for p in (SOURCE / "tests" / "golden").glob("*/DataSet.dat"))
    templates = generate.template_bases([pathlib.Path(b) for b in bases])
    for i in range(count):
        case = generate.make_case(seed, i, templates)
        if not case.words and "parameter.loc" in case.files:
            yield i, case


def test_generated_runs_end_as_the_programs_do(tmp_path, monkeypatch):
    """On the differential test's generated runs (every mode, odd fields,
    every stop, cut and broken templates): where the program writes the model
    file, build_legacy gives its bytes and the program's console; where the
    program stops first, build_legacy raises its stop, console, standard
    error and status. Bases only, and full nucleotides again on a share of
    the short helices."""
    rng = random.Random(5)
    compared = {"models": 0, "stops": 0, "refused": 0, "full": 0}

    def compare(i, case, d, full):
        out, err, status = run_program(d, ["--model", "m.cif"] + ([] if full else ["--bases-only"]))
        try:
            model = strandor.build_legacy(case.files["parameter.loc"], case.files.get("sequence.ply"),
                                          templates="DataSet.dat", bases_only=not full, name="m")
        except strandor.StopError as e:
            assert not (d / "m.cif").exists(), (i, case.what, str(e))
            assert (e.console.encode(), e.stderr.encode(), e.status) == (out, err, status), (i, case.what)
            compared["stops"] += 1
            return None
        except strandor.ModelError as e:
            assert err.decode().startswith(f"model file m.cif not written: {e}"), (i, case.what)
            compared["refused"] += 1
            return None
        assert (d / "m.cif").exists(), (i, case.what, err)
        assert model.to_mmcif().encode("utf-8", "surrogateescape") == (d / "m.cif").read_bytes(), (i, case.what)
        assert model.console.encode("utf-8", "surrogateescape") == out, (i, case.what)
        compared["full" if full else "models"] += 1
        return model

    for i, case in generated_cases(RUNS):
        d = tmp_path / str(i)
        case.write(d)
        # The template file by the name the program reads it under, which
        # its messages give.
        monkeypatch.chdir(d)
        model = compare(i, case, d, False)
        if model is not None and max(c.residues for c in model.chains) <= 6 and rng.random() < 0.6:
            compare(i, case, d, True)
    print(compared)
    # Of 500 generated runs, 309 read parameter.loc: 202 models, 107 stops.
    assert compared["models"] > 0.3 * RUNS and compared["stops"] > 0.06 * RUNS and compared["full"] > 0.01 * RUNS
