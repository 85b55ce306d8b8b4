"""check_includes.py on small source trees: each include it must refuse,
and each it must let through, on a tree of empty folders of the layers."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).with_name("check_includes.py")
FOLDERS = ["textio", "geometry", "basepair", "assembly", "driver", "model", "fit", "standard", "files", "kinematics", "forms"]

# (file, folder it includes, refused)
CASES = [
    ("standard/a.cpp", "model", True),
    ("standard/a.cpp", "driver", True),
    ("standard/a.cpp", "fit", True),
    ("standard/a.cpp", "basepair", True),
    ("geometry/a.cpp", "standard", True),
    ("basepair/a.cpp", "standard", True),
    ("standard/a.cpp", "geometry", False),
    ("standard/a.cpp", "textio", False),
    ("model/a.cpp", "standard", False),
    ("fit/a.cpp", "standard", False),
    ("driver/a.cpp", "standard", False),
    ("files/a.cpp", "geometry", True),
    ("textio/a.cpp", "files", True),
    ("standard/a.cpp", "files", True),
    ("files/a.cpp", "textio", False),
    ("model/a.cpp", "files", False),
    ("fit/a.cpp", "files", False),
    ("driver/a.cpp", "files", False),
    ("forms/a.cpp", "standard", False),
    ("forms/a.cpp", "textio", False),
    ("forms/a.cpp", "geometry", False),
    ("forms/a.cpp", "model", True),
    ("forms/a.cpp", "driver", True),
    ("forms/a.cpp", "basepair", True),
    ("forms/a.cpp", "files", True),
    ("standard/a.cpp", "forms", True),
    ("geometry/a.cpp", "forms", True),
    ("model/a.cpp", "forms", False),
    ("driver/a.cpp", "forms", False),
    ("fit/a.cpp", "forms", False),
    ("model/a.cpp", "driver", True),
    ("driver/a.cpp", "fit", True),
    ("kinematics/a.cpp", "model", True),
    ("driver/a.cpp", "kinematics", True),
    ("model/a.cpp", "kinematics", False),
    ("kinematics/a.cpp", "geometry", False),
]


def refused(source: str, target: str) -> bool:
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp)
        for folder in FOLDERS:
            (src / folder).mkdir()
        (src / source).write_text(f'#include "{target}/b.hpp"\n')
        run = subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)
        return run.returncode != 0


def main() -> int:
    wrong = [c for c in CASES if refused(c[0], c[1]) != c[2]]
    for source, target, expected in wrong:
        print(f"{source} including {target}/: {'should be refused' if expected else 'should pass'}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
