"""The three forms built by `strandor --sequence --form` as full models,
against the fibre duplexes in tests/model/reference (bench/forms_vs_fibre.py's
comparison): bases and C1' within 0.05 A, every heavy atom within each
form's floor (what the solver reaches, so that a model that comes out worse
fails: an A-DNA strand with south sugars comes to 0.96 A), every step
closed and the run's status 0.

    /usr/bin/python3 tests/model/forms_check.py --build BUILD-DIR
"""
import argparse
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import forms_vs_fibre as f  # noqa: E402

# fibre, form, heavy-atom rms floor (A)
CASES = [("fiber-bdna-12.pdb", "b-dna", 0.35), ("fiber-adna-12.pdb", "a-dna", 0.40),
         ("fiber-arna-12.pdb", "a-rna", 0.10)]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    strandor = str(pathlib.Path(args.build).resolve() / "src" / "strandor")
    rows = f.measure(strandor, str(ROOT / "tests" / "model" / "reference"), [(n, form) for n, form, _ in CASES])
    failures = 0
    for (name, form, most), r in zip(CASES, rows):
        print("%s with %s: bases + C1' rms %.3f A, heavy atoms rms %.3f A (%d atoms), open steps %d, status %d"
              % (name, form, r["bases_rms"], r["heavy_rms"], r["heavy"], r["open"], r["status"]))
        for ok, what in ((r["bases_rms"] <= 0.05, "bases + C1' rms %.3f above 0.05" % r["bases_rms"]),
                         (r["heavy_rms"] <= most, "heavy atoms rms %.3f above %.2f" % (r["heavy_rms"], most)),
                         (r["heavy"] > 400, "only %d heavy atoms paired" % r["heavy"]),
                         (r["open"] == 0 and r["status"] == 0, "a step open or status %d" % r["status"])):
            if not ok:
                print("FAILED %s: %s" % (name, what))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
