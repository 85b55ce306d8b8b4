"""What the Python module's tests share: the program they compare with,
the repository's data, and a way to run the program in a directory.

CTest sets the environment (tests/python/CMakeLists.txt): PYTHONPATH to the
build tree's package, STRANDOR_TEST_PROGRAM (the program built for the
tests, which reads ./DataSet.dat), STRANDOR_TEST_FIT_PROGRAM and
STRANDOR_SOURCE_DIR.
"""
import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ["STRANDOR_SOURCE_DIR"])
PROGRAM = os.environ["STRANDOR_TEST_PROGRAM"]
FIT_PROGRAM = os.environ["STRANDOR_TEST_FIT_PROGRAM"]
TEMPLATES = SOURCE / "data" / "DataSet.dat"
EXAMPLES = SOURCE / "examples"


def run_program(directory, words, program=PROGRAM):
    """The program's run in `directory`: (stdout, stderr, exit status), as bytes."""
    p = subprocess.run([program, *words], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True,
                       env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"}, timeout=600)
    return p.stdout, p.stderr, p.returncode


def example_files(name):
    """The example's parameter file and sequence file (None in direct mode), as texts."""
    folder = EXAMPLES / name
    sequence = folder / "sequence.ply"
    return (folder / "parameter.loc").read_text(), sequence.read_text() if sequence.exists() else None


@pytest.fixture
def run_dir(tmp_path):
    """A directory for one run of the program, holding the real templates."""
    def make(parameter, sequence=None, templates=TEMPLATES):
        d = tmp_path / f"run{len(list(tmp_path.iterdir()))}"
        d.mkdir()
        (d / "parameter.loc").write_bytes(parameter.encode() if isinstance(parameter, str) else parameter)
        if sequence is not None:
            (d / "sequence.ply").write_bytes(sequence.encode() if isinstance(sequence, str) else sequence)
        if templates is not None:
            shutil.copy(templates, d / "DataSet.dat")
        return d
    return make
