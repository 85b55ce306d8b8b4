"""Every project include in src/ points down the layers.

The legacy layers, from the bottom: textio, geometry, basepair, assembly,
driver. A file may include its own folder and the legacy folders below it.
Folders outside that list sit either below the driver (model/: the driver
includes them, they include every legacy folder but driver) or above it
(fit/, a second program on the whole library: it includes the driver, and
nothing of the program includes it). The legacy folders below the driver
never include a new folder, except the driver. Foot folders sit beside the
legacy layers, each including only the folders named for it and included
only by the folders named as its users: files/ (the output files' safety)
beside textio, standard/ (the standard reference frame) and kinematics/
(chain kinematics: exact link closure) under the model path, and forms/
(the forms, step tables, named pairs and sequences of a duplex, in the
standard frame) on standard/. Prints every include that breaks this and
exits 1 when there is one.
"""
import pathlib
import re
import sys

LEGACY = ["textio", "geometry", "basepair", "assembly", "driver"]
ABOVE_DRIVER = {"fit"}
FOOT = {
    "files": {"includes": {"textio"}, "users": {"model", "driver", "fit"}},
    "standard": {"includes": {"textio", "geometry"}, "users": {"model", "driver", "fit", "forms"}},
    "kinematics": {"includes": {"textio", "geometry"}, "users": {"model"}},
    "forms": {"includes": {"textio", "geometry", "standard"}, "users": {"model", "driver", "fit"}},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def allowed(source: str, target: str) -> bool:
    if source == target:
        return True
    if source in FOOT:
        return target in FOOT[source]["includes"]
    if target in FOOT:
        return source in FOOT[target]["users"]
    if source in LEGACY and target in LEGACY:
        return LEGACY.index(target) < LEGACY.index(source)
    if target in ABOVE_DRIVER:  # nothing of the program includes a program above it
        return False
    if source in LEGACY:  # a legacy folder including a new one
        return source == "driver"
    if target in LEGACY:  # a new folder including a legacy one
        return target != "driver" or source in ABOVE_DRIVER
    return True  # between new folders


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    bad = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".hpp", ".cpp"))
    for path in files:
        folder = path.relative_to(src).parts[0]
        if path.parent == src:
            continue
        for target in INCLUDE.findall(path.read_text()):
            if not (src / target).is_dir():
                continue
            if not allowed(folder, target):
                bad.append(f"{path.relative_to(src)}: includes {target}/")
    for line in bad:
        print(line)
    print(f"{len(files)} files checked, {len(bad)} includes point up the layers")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
