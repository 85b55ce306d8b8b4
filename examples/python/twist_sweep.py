#!/usr/bin/python3
"""A parameter sweep with strandor on Dask: the twist of one step of the
A-RNA example over a range, each variant built, written as an mmCIF file
and measured (the distance from the first pair to the last), on the workers
of a Dask cluster.

On one machine (a local cluster of worker processes):

    /usr/bin/python3 twist_sweep.py --workers 4 --out /tmp/sweep

On a cluster, point it at the scheduler (every worker must import strandor,
and --out must be a folder every worker writes to, such as a shared file
system):

    /usr/bin/python3 twist_sweep.py --scheduler tcp://scheduler:8786 --out /shared/sweep

It prints one line per variant: the twist, the file, the end-to-end
distance and the open steps. docs/python.md walks through it.
"""
import argparse
import pathlib

import numpy as np

import strandor

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "arna" / "parameter.loc"


def with_twist(parameter_text, record, twist):
    """The direct-mode parameter file with the twist of pair record `record`
    (from 1: the step from pair `record` to the next) set. Twist is columns
    27-34; it is written with its decimal point, which the file needs (a
    field without one has implied decimals: "36" is 0.36)."""
    lines = parameter_text.splitlines(keepends=True)  # line 0: the header
    line = lines[record]
    lines[record] = line[:26] + f"{twist:8.3f}" + line[34:]
    return "".join(lines)


def end_to_end(model):
    """The distance (angstrom) between the middles of the first and the last
    pair, each the midpoint of its two C1' atoms."""
    c1 = model.atom_names == "C1'"
    xyz, chains, numbers = model.coordinates[c1], model.chain_ids[c1], model.residue_numbers[c1]
    n = model.chains[0].residues

    def at(chain, number):
        return xyz[(chains == chain) & (numbers == number)][0]

    first = (at("A", 1) + at("B", n)) / 2
    last = (at("A", n) + at("B", 1)) / 2
    return float(np.linalg.norm(last - first))


def build_and_write(twist, parameter_text, record, out_dir, templates=None):
    """One variant: built, written, measured. Runs on a worker."""
    model = strandor.build_legacy(with_twist(parameter_text, record, twist), templates=templates,
                                  name=f"twist-{twist:07.3f}")
    path = pathlib.Path(out_dir) / f"{model.name}.cif"
    model.write(path)
    return twist, str(path), end_to_end(model), len(model.open_steps)


def sweep(client, twists, parameter_text, record, out_dir, templates=None, partitions=None):
    """Every twist built on the client's workers, in a bag of `partitions`
    parts (default: four a worker); the results in the twists' order."""
    import dask.bag as db

    workers = max(1, len(client.scheduler_info()["workers"]))
    bag = db.from_sequence(twists, npartitions=partitions or 4 * workers)
    results = bag.map(build_and_write, parameter_text=parameter_text, record=record, out_dir=str(out_dir),
                      templates=templates)
    return client.compute(results).result()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="the address of a Dask scheduler (tcp://host:8786)")
    where.add_argument("--workers", type=int, default=2, help="worker processes of a local cluster (default 2)")
    parser.add_argument("--parameters", default=str(EXAMPLE), help="direct-mode parameter file (the A-RNA example)")
    parser.add_argument("--record", type=int, default=6, help="the pair record whose twist is swept (default 6)")
    parser.add_argument("--twists", type=float, nargs=3, default=(20.0, 45.0, 0.5), metavar=("FROM", "TO", "STEP"),
                        help="the range, TO included (default 20 45 0.5 degrees)")
    parser.add_argument("--templates", help="the template data file (default: the program's)")
    parser.add_argument("--out", required=True, help="folder of the model files (made if absent)")
    args = parser.parse_args()

    from distributed import Client, LocalCluster

    start, stop, step = args.twists
    twists = [round(start + k * step, 6) for k in range(int(round((stop - start) / step)) + 1)]
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    text = pathlib.Path(args.parameters).read_text()
    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    try:
        for twist, path, distance, open_steps in sweep(client, twists, text, args.record, out, args.templates):
            print(f"{twist:8.3f}  {path}  {distance:8.3f} A  {open_steps} open")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    main()
