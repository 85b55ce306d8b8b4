"""The crystals in tests/model/crystals fitted with strandor-fit and rebuilt
as full models: every step closed, and the backbone as near the crystal's
as the solver brings it (each figure's floor is what the solver reaches, so
that a model that comes out worse fails). Measured by
bench/backbone_quality.py's comparison (bases and C1' superposed, no second
superposition).

    /usr/bin/python3 tests/model/crystal_check.py --build BUILD-DIR
"""
import argparse
import os
import pathlib
import shutil
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import backbone_quality as q  # noqa: E402

# structure, its kind, and the floors:
# backbone RMSD (A, at most), alpha and gamma within 60 degrees and pucker
# classes right (at least).
CASES = [
    ("1bna.pdb", "dna", 0.80, 40, 22),
    ("2d94.pdb", "dna", 0.80, 24, 15),
]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    programs = q.Programs(pathlib.Path(args.build).resolve())
    failures = 0
    for name, kind, most_rmsd, least_ag, least_pucker in CASES:
        with tempfile.TemporaryDirectory(prefix="strandor-crystal-") as d:
            shutil.copy(programs.templates, os.path.join(d, "DataSet.dat"))
            loc = programs.fit_structure(d, q.REFERENCE / name)
            run = programs.run(d, [str(loc), "--model", "m.pdb", "--kind", kind])
            r = q.compare(os.path.join(d, "m.pdb"), q.REFERENCE / name, None, None)
            _, ag, (pucker_right, pucker_all) = q.torsion_summary(r["rows"])
            links = q.link_stats(list(r["model"].values()))
            opened = q.open_steps(run.stderr)
            print("%s: backbone RMSD %.2f A, alpha and gamma within 60 degrees %d of %d, pucker class right %d of %d, "
                  "links closed %d of %d, open steps reported %d"
                  % (name, r["rmsd"], ag[0], ag[1], pucker_right, pucker_all, links["closed"], links["steps"],
                     len(opened)))
            checks = [
                (r["rmsd"] <= most_rmsd, "backbone RMSD %.2f A above %.2f" % (r["rmsd"], most_rmsd)),
                (ag[0] >= least_ag, "alpha and gamma in class at %d, fewer than %d" % (ag[0], least_ag)),
                (pucker_right >= least_pucker, "pucker right at %d, fewer than %d" % (pucker_right, least_pucker)),
                (links["closed"] == links["steps"] and not opened, "a step open"),
            ]
            for ok, what in checks:
                if not ok:
                    print("FAILED %s: %s" % (name, what))
                    failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
