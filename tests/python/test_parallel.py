"""Builds side by side: threads of a pool give the serial bytes and run at
once (the GIL released, nothing shared), and models pickle exactly, to
processes of a pool and back."""
import concurrent.futures
import pickle
import sys
import threading
import time

import numpy as np
import pytest

import strandor
from conftest import TEMPLATES, example_files

ARNA, _ = example_files("arna")


def twist_variant(twist, record=6):
    """The A-RNA example with the twist of record `record` (the step from
    pair 6 to pair 7) set: columns 27-34, written with its decimal point."""
    lines = ARNA.splitlines(keepends=True)
    lines[record] = lines[record][:26] + f"{twist:8.2f}" + lines[record][34:]
    return "".join(lines)


TWISTS = [20.0 + 0.5 * k for k in range(48)]


def build(twist):
    return strandor.build_legacy(twist_variant(twist), templates=TEMPLATES, name=f"t{twist:.1f}")


def test_threads_give_the_serial_bytes(tmp_path):
    serial = [build(t).to_mmcif() for t in TWISTS]
    assert len(set(serial)) == len(TWISTS)  # every variant its own model
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        threaded = list(pool.map(lambda t: build(t).to_mmcif(), TWISTS))
        assert threaded == serial
        # Files written on four threads at once, each the text's bytes.
        list(pool.map(lambda t: build(t).write(tmp_path / f"t{t:.1f}.cif"), TWISTS))
    assert [(tmp_path / f"t{t:.1f}.cif").read_text() for t in TWISTS] == serial



def test_a_build_lets_other_threads_run():
    # With a switch interval far longer than the build, a thread waiting for
    # the GIL gets it during the build only if the build releases it: the
    # main thread's ticks fall inside the build's span exactly then. (The
    # speed-up on four threads is a benchmark: bench/python_sweep.py.)
    span = {}

    def long_build():
        span["start"] = time.perf_counter()
        strandor.build("ACGTTGCAAGCT" * 100, templates=TEMPLATES)
        span["end"] = time.perf_counter()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(60.0)
    try:
        worker = threading.Thread(target=long_build)
        worker.start()
        ticks = []
        while worker.is_alive():
            ticks.append(time.perf_counter())
            time.sleep(0)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    inside = [t for t in ticks if span["start"] < t < span["end"]]
    assert len(inside) > 10, f"{len(inside)} ticks of {len(ticks)} during a {span['end'] - span['start']:.3f} s build"


def test_a_model_pickles_exactly():
    parameter, _ = example_files("noncanonical")
    lines = parameter.splitlines(keepends=True)
    lines[5] = lines[5][:50] + "    7.00" + lines[5][58:]  # an open step
    models = (strandor.build_legacy("".join(lines), templates=TEMPLATES, name="open"),
              strandor.build_legacy(*example_files("bdna"), templates=TEMPLATES, bases_only=True))
    assert models[0].open_steps
    for model in models:
        back = pickle.loads(pickle.dumps(model))
        assert back.coordinates.tobytes() == model.coordinates.tobytes()
        assert back.to_mmcif() == model.to_mmcif() and back.to_pdb() == model.to_pdb()
        for field in ("name", "console", "chains", "open_steps"):
            assert getattr(back, field) == getattr(model, field), field
        for field in ("atom_names", "elements", "residue_names", "residue_numbers", "chain_ids"):
            assert np.array_equal(getattr(back, field), getattr(model, field)), field
    # A state of another version, or short of coordinates, is refused.
    state = models[1].__getstate__()
    for bad in ((99,) + state[1:], state[:6] + (state[6][:-8],) + state[7:]):
        empty = strandor.Model.__new__(strandor.Model)
        with pytest.raises(RuntimeError):
            empty.__setstate__(bad)


def built_in_a_process(twist):
    return build(twist)


def test_models_built_in_processes_come_back_whole():
    serial = [build(t).to_mmcif() for t in TWISTS[:8]]
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        models = list(pool.map(built_in_a_process, TWISTS[:8]))
    assert [m.to_mmcif() for m in models] == serial
    a = strandor.analyze(models[0])
    b = pickle.loads(pickle.dumps(a))
    assert b.to_text() == a.to_text() and np.array_equal(b.pair_axes, a.pair_axes)
