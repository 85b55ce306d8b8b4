"""The package installed as cmake --install puts it (prefix /usr/local) and
as the Debian package does (prefix /usr), each into a folder of the build
tree (DESTDIR): its folder is one Debian's /usr/bin/python3 reads, and the
package imports from there and builds."""
import os
import pathlib
import shutil
import subprocess

import pytest

from conftest import EXAMPLES, TEMPLATES

BUILD = pathlib.Path(os.environ["STRANDOR_BUILD_DIR"])
CMAKE = os.environ["STRANDOR_CMAKE"]


@pytest.mark.parametrize("prefix", ["/usr/local", "/usr"])
def test_the_installed_package_is_where_debians_python_looks(prefix):
    stage = BUILD / "python-install-test" / prefix.strip("/").replace("/", "-")
    shutil.rmtree(stage, ignore_errors=True)
    subprocess.run([CMAKE, "--install", str(BUILD), "--prefix", prefix], check=True, capture_output=True,
                   env={**os.environ, "DESTDIR": str(stage)})
    packages = sorted(stage.rglob("strandor/__init__.py"))
    assert len(packages) == 1
    site = "/" + str(packages[0].parent.parent.relative_to(stage))
    reads = subprocess.run(["/usr/bin/python3", "-c", "import site, sys; print('\\n'.join(sys.path))"],
                           capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"}, check=True).stdout.split()
    assert site in reads
    assert sorted(p.name for p in packages[0].parent.iterdir()) == sorted(
        ["__init__.py", "_errors.py", "_records.py", f"_core{sysconfig_suffix()}"])
    program = f"""
import strandor
m = strandor.build_legacy(open({str(EXAMPLES / 'bdna' / 'parameter.loc')!r}).read(),
                          open({str(EXAMPLES / 'bdna' / 'sequence.ply')!r}).read(), templates={str(TEMPLATES)!r})
print(strandor.__file__, len(m), strandor.default_templates)
"""
    # Nothing of the build tree's environment but a sanitizer build's runtime.
    env = {k: os.environ[k] for k in ("LD_PRELOAD", "ASAN_OPTIONS") if k in os.environ}
    env.update(PATH="/usr/bin:/bin", PYTHONPATH=str(stage) + site, PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run(["/usr/bin/python3", "-c", program], capture_output=True, text=True, check=True, env=env)
    where, atoms, templates = run.stdout.split()
    assert where.startswith(str(stage)) and int(atoms) > 700
    assert (stage / templates.lstrip("/")).exists()  # the template file the program reads, installed beside


def sysconfig_suffix():
    import sysconfig
    return sysconfig.get_config_var("EXT_SUFFIX")
