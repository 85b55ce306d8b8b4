#!/usr/bin/python3
"""The Python module's figures (docs/python.md, docs/performance.md):

  1. 1,000 twelve-pair full models built and written from Python on one
     processor: the A-RNA example with the twist of its sixth step set to
     seeded random values from 20 to 45 degrees, each drawn once at three
     decimals (examples/python/twist_sweep.py names each file by its
     twist), each model written as an mmCIF file;
     and what each part costs (the legacy run and the bases, the backbone,
     the file's text, the file).
  1b. 1,000 seeded random twelve-pair B-DNA duplexes through
     strandor.build (the door of strandor --sequence), each written as an
     mmCIF file, on one processor.
  2. Both sets of 1,000 on a pool of four threads against one thread.
  3. 10,000 variants on a local Dask cluster of two worker processes (one
     thread each): the time and the throughput, with the cluster's start.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_sweep.py --templates data/DataSet.dat

Every model is written under a temporary folder, removed at the end.
"""
import argparse
import concurrent.futures
import os
import pathlib
import random
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples" / "python"))
import twist_sweep  # noqa: E402

import strandor  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--templates", default=None)
    parser.add_argument("--models", type=int, default=1000)
    parser.add_argument("--cluster-models", type=int, default=10000)
    parser.add_argument("--skip-cluster", action="store_true")
    parser.add_argument("--seed", type=int, default=34)
    args = parser.parse_args()
    text = (HERE.parent / "examples" / "arna" / "parameter.loc").read_text()
    rng = random.Random(args.seed)

    def twists_of(n):  # n distinct twists (degrees), at three decimals
        return [k / 1000 for k in rng.sample(range(20000, 45000), n)]

    twists = twists_of(args.models)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")

    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp)
        cpu = min(os.sched_getaffinity(0))
        allowed = os.sched_getaffinity(0)
        os.sched_setaffinity(0, {cpu})

        def one(twist):
            return twist_sweep.build_and_write(twist, text, 6, out, args.templates)

        one(twists[0])
        start = time.perf_counter()
        for t in twists:
            one(t)
        single = time.perf_counter() - start
        print(f"1. {args.models} models built and written on one processor: {single:.2f} s "
              f"({1000 * single / args.models:.2f} ms a model)")

        # The parts, on the same processor.
        variants = [twist_sweep.with_twist(text, 6, t) for t in twists[:200]]

        def timed(f):
            start = time.perf_counter()
            for v in variants:
                f(v)
            return 1000 * (time.perf_counter() - start) / len(variants)

        bases = timed(lambda v: strandor.build_legacy(v, templates=args.templates, bases_only=True))
        full = timed(lambda v: strandor.build_legacy(v, templates=args.templates))
        models = [strandor.build_legacy(v, templates=args.templates) for v in variants]
        it = iter(models)
        text_ms = timed(lambda v: next(it).to_mmcif())
        it = iter(models)
        write_ms = timed(lambda v: next(it).write(out / "part.cif"))
        it = iter(models)
        distance_ms = timed(lambda v: twist_sweep.end_to_end(next(it)))
        print(f"   per model: legacy run and bases {bases:.3f} ms, backbone {full - bases:.3f} ms, "
              f"mmCIF text {text_ms:.3f} ms, file {write_ms:.3f} ms, end-to-end distance {distance_ms:.3f} ms")

        sequences = ["".join(rng.choice("ACGT") for _ in range(12)) for _ in range(args.models)]

        def duplex(k):
            model = strandor.build(sequences[k], templates=args.templates, name=f"duplex-{k:05d}")
            model.write(out / f"{model.name}.cif")

        duplex(0)
        start = time.perf_counter()
        for k in range(len(sequences)):
            duplex(k)
        single = time.perf_counter() - start
        bases = timed(lambda v: strandor.build(sequences[0], templates=args.templates, bases_only=True))
        print(f"1b. {args.models} random B-DNA duplexes built and written on one processor: {single:.2f} s "
              f"({1000 * single / args.models:.2f} ms a model; bases only {bases:.3f} ms)")
        os.sched_setaffinity(0, allowed)

        def pool(threads, f, items):
            best = float("inf")
            for _ in range(2):
                start = time.perf_counter()
                with concurrent.futures.ThreadPoolExecutor(threads) as p:
                    list(p.map(f, items))
                best = min(best, time.perf_counter() - start)
            return best

        if len(allowed) >= 4:
            for what, f, items in (("twist sweep", one, twists), ("random duplexes", duplex, range(len(sequences)))):
                t1, t4 = pool(1, f, items), pool(4, f, items)
                print(f"2. {args.models} models ({what}), a pool of one thread {t1:.2f} s, of four threads "
                      f"{t4:.2f} s: speed-up {t1 / t4:.2f}")

    if args.skip_cluster:
        return
    from distributed import Client, LocalCluster

    many = twists_of(args.cluster_models)
    with tempfile.TemporaryDirectory() as tmp:
        start = time.perf_counter()
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            ready = time.perf_counter() - start
            begin = time.perf_counter()
            results = twist_sweep.sweep(client, many, text, 6, tmp, args.templates)
            swept = time.perf_counter() - begin
        assert len(results) == len(many) and len(os.listdir(tmp)) == len(many)
        print(f"3. {len(many)} variants on a local cluster of two worker processes: {swept:.2f} s "
              f"({len(many) / swept:.0f} models a second), the cluster started in {ready:.2f} s")


if __name__ == "__main__":
    main()
