"""The Dask recipe of examples/python/twist_sweep.py (docs/python.md) on a
local cluster of two worker processes: every variant built on a worker,
written as a file whose bytes are the model's built here, and measured."""
import sys

import cloudpickle
import pytest
import numpy as np
from distributed import Client, LocalCluster

import strandor
from conftest import EXAMPLES, TEMPLATES

sys.path.insert(0, str(EXAMPLES / "python"))
import twist_sweep  # noqa: E402

# The workers import strandor (PYTHONPATH names the build tree) but not the
# recipe, which lives beside the tests: it travels with its functions, as a
# script's own functions do.
cloudpickle.register_pickle_by_value(twist_sweep)

# distributed's own use of tornado, not the recipe's.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def test_a_sweep_on_two_worker_processes_writes_every_variant(tmp_path):
    text = (EXAMPLES / "arna" / "parameter.loc").read_text()
    twists = [15.0 + 1.5 * k for k in range(21)]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        results = twist_sweep.sweep(client, twists, text, 6, tmp_path, templates=str(TEMPLATES))
    assert [r[0] for r in results] == twists
    for twist, path, distance, open_steps in results:
        model = strandor.build_legacy(twist_sweep.with_twist(text, 6, twist), templates=TEMPLATES,
                                      name=f"twist-{twist:07.3f}")
        assert open(path).read() == model.to_mmcif()
        assert distance == twist_sweep.end_to_end(model) and open_steps == len(model.open_steps)
    distances = np.array([r[2] for r in results])
    assert np.all(np.diff(distances) > 0)  # a twist more at one step lengthens this duplex
