"""Generated runs of the program: every input it reads, well-formed and not.

Each case is a directory's worth of files (parameter file, sequence.ply, the
template file DataSet.dat, fort.2, leftovers of an earlier run) and the
command-line words. Case i of seed s is made from its own random generator
seeded with "s-i", so any one case can be made again on its own:

    /usr/bin/python3 tests/differential/generate.py \
        --templates data/DataSet.dat tests/golden/*/DataSet.dat \
        --seed 1 --first 0 --count 20 --out /tmp/cases

writes /tmp/cases/<i>/ with the case's files and a file `args` (one word a
line); with the same seed and template files these are the cases the
differential test compares. Most cases build a model (both modes, every base, edge and orientation,
odd but valid headers and fields); the others end in each of the program's
stops: bad or missing files, bad numbers, negative twist, limits, too few
plane atoms, a cut or broken template file.
"""

from __future__ import annotations

import argparse
import dataclasses
import pathlib
import random

BASES = "AGCUT"
SEQUENCE_BASES = "ACGT"
EDGE_LETTERS = "WwHhSs+gz"
ORIENT_LETTERS = "CCCTTTt X"
STEP_LABELS = [a + b for a in "AGCT" for b in "AGCT"]


@dataclasses.dataclass
class Case:
    words: list[str]
    files: dict[str, bytes]
    dirs: list[str]
    what: str  # a few words on what the case is made of

    def write(self, directory: pathlib.Path) -> None:
        directory.mkdir(parents=True, exist_ok=True)
        for d in self.dirs:
            (directory / d).mkdir(parents=True, exist_ok=True)
        for name, content in self.files.items():
            (directory / name).write_bytes(content)


# --------------------------------------------------------------- numbers


def f82(rng: random.Random, value: float) -> str:
    """One F8.2 field holding `value`, in one of the ways a user may write it."""
    style = rng.random()
    if style < 0.82:
        text = f"{value:8.2f}"
    elif style < 0.86:  # no point: the last two digits are the fraction
        text = f"{round(value * 100):8d}"
    elif style < 0.89:
        text = f"{value:8.1E}".replace("E+0", "E+").replace("E-0", "E-")
    elif style < 0.91:
        text = f"{value:<8.3f}"
    elif style < 0.93:
        text = " " * 8  # blank: 0
    elif style < 0.95:
        text = f"{value:8.4f}"  # more decimals than two
    elif style < 0.97:
        text = f"{value:+8.2f}"
    elif style < 0.98:
        text = f"{value:8.2f}".replace(" ", "0", 1) if value >= 0 else f"{value:8.2f}"
    else:
        text = f"{value:8.2f}".replace(".", " .", 1)[-8:]  # blanks inside the field
    if len(text) > 8:
        text = f"{value:8.2f}"
    return text[-8:].rjust(8)


def bad_field(rng: random.Random) -> str:
    return rng.choice(["   1.2.3", "    abc ", "   1-2-3", "  --1.00", "    1.0E", "   12,5 ", "     +  ", "   1.0Q2"])


def step_values(rng: random.Random, extreme: float) -> list[float]:
    tilt = rng.uniform(-8, 8)
    roll = rng.uniform(-8, 14)
    twist = rng.uniform(18, 44)
    shift = rng.uniform(-1.5, 1.5)
    slide = rng.uniform(-3, 2)
    rise = rng.uniform(2.6, 4.2)
    v = [tilt, roll, twist, shift, slide, rise]
    for i in range(6):
        r = rng.random()
        if r < 0.06:
            v[i] = 0.0  # the defaults stand in for zeros
        elif r < 0.06 + extreme:
            v[i] = rng.choice([179.99, 180.0, 200.0, -150.0, 999.99, 12345.0, -9999.0, 0.01, -0.01])
    return v


def pair_values(rng: random.Random, extreme: float) -> list[float]:
    v = [rng.uniform(-15, 15), rng.uniform(-10, 10), rng.uniform(-25, 12), rng.uniform(-1, 1),
         rng.uniform(-2, 2), rng.uniform(2.4, 3.3)]
    for i in range(6):
        r = rng.random()
        if r < 0.07:
            v[i] = 0.0
        elif r < 0.07 + extreme:
            v[i] = rng.choice([90.0, 179.0, -179.0, 360.0, 500.0, -45.0, 99.99, -99.99])
    return v


def record(rng: random.Random, label: str, values: list[float], bad_at: int = -1) -> str:
    fields = [bad_field(rng) if i == bad_at else f82(rng, x) for i, x in enumerate(values)]
    gap = "  " if rng.random() < 0.95 else rng.choice(["xx", "12", "\t "])
    line = label[:8].ljust(8) + gap + "".join(fields)
    r = rng.random()
    if r < 0.04:
        line = line[: rng.randrange(0, len(line))]  # a short record reads as blanks
    elif r < 0.08:
        line += rng.choice(["   trailing words", "x" * rng.randrange(1, 200), "   99.99   88.88"])
    return line


# --------------------------------------------------------------- header


def header(rng: random.Random, npair: int, seqmode: int, nyopt: int) -> str:
    r = rng.random()
    if r < 0.60:
        return f"{npair} {seqmode} {nyopt}\n"
    if r < 0.62:
        return f"  {npair},{seqmode} , {nyopt}  \n"
    if r < 0.67:
        return f"{npair}\n{seqmode}\n\n{nyopt}\n"
    if r < 0.71:
        return f"{npair} {seqmode} {nyopt} / the rest is ignored 1 2 3\n"
    if r < 0.74:
        return f"{npair} {seqmode} {nyopt} 77 88\n"
    if r < 0.77:
        return f"+{npair} {seqmode} {nyopt}\r\n"
    if r < 0.80:
        return f"{npair} {seqmode}/\n"  # nyopt keeps 0
    if r < 0.83:
        return f"{npair},,{nyopt}\n"  # seqmode keeps 0
    if r < 0.86:
        return f"{npair} 2*{seqmode}\n" if seqmode == nyopt else f"{npair} {seqmode} 1*{nyopt}\n"
    if r < 0.88:
        return f"1*{npair},{seqmode},{nyopt}\n"
    if r < 0.90:
        return "   \n" * rng.randrange(1, 4) + f"{npair} {seqmode} {nyopt}\n"
    if r < 0.95:
        return f"{npair} {seqmode} {nyopt}\n"
    odd = [
        f"{npair}.0 {seqmode} {nyopt}\n",  # not an integer
        f"{npair} x {nyopt}\n",
        f"{npair}\t{seqmode}\t{nyopt}\n",
        f"{npair} {seqmode}\n",  # ends before the third value
        "",
        "\n\n",
        f"{npair} {seqmode} 99999999999\n",
        f"0*{npair} {seqmode} {nyopt}\n",
        f"{npair} {seqmode} {nyopt}",  # no final line feed
        f"-{npair} {seqmode} {nyopt}\n",
        f"{npair} -{seqmode} {nyopt}\n",
        f"{npair} {seqmode} -{nyopt}\n",
        f"2147483648 {seqmode} {nyopt}\n",
    ]
    return rng.choice(odd)


def pair_count(rng: random.Random) -> int:
    r = rng.random()
    if r < 0.06:
        return rng.choice([0, 1, 2])
    if r < 0.80:
        return rng.randrange(1, 30)
    if r < 0.97:
        return rng.randrange(30, 120)
    if r < 0.99:
        return rng.randrange(280, 360)  # past the coordinate columns, near the atom table's end
    return rng.choice([2501, 4998, 5000])  # past the pair limits


# --------------------------------------------------------------- modes


def records(rng: random.Random, labels: list[str], values: list[list[float]], parameter: list[str]) -> None:
    """The records, with at most one fault: a bad number or a negative twist."""
    bad_record, bad_field_at = -1, -1
    r = rng.random()
    if r < 0.05 and values:
        bad_record, bad_field_at = rng.randrange(len(values)), rng.randrange(len(values[0]))
    elif r < 0.09 and values:
        k = rng.randrange(len(values))
        values[k][2] = -abs(values[k][2]) - 0.01
    for k, (label, v) in enumerate(zip(labels, values)):
        parameter.append(record(rng, label, v, bad_field_at if k == bad_record else -1) + "\n")


def extreme_rate(rng: random.Random) -> float:
    return 0.01 if rng.random() < 0.15 else 0.0


def sequence_mode(rng: random.Random, npair: int, files: dict[str, bytes], parameter: list[str]) -> str:
    extreme = extreme_rate(rng)
    labels = list(STEP_LABELS)
    if rng.random() < 0.7:
        rng.shuffle(labels)
    if rng.random() < 0.05:
        labels[rng.randrange(16)] = rng.choice(["a c", "X Y", "  ", "A", "AC"])  # a step goes missing
    texts = [label if len(label) != 2 else label[0] + " " + label[1] for label in labels]
    records(rng, texts, [step_values(rng, extreme) for _ in texts], parameter)
    if rng.random() < 0.03:
        del parameter[rng.randrange(1, len(parameter)):]  # the step table ends early
    # The sequence file.
    r = rng.random()
    if r < 0.05:
        return "sequence mode, no sequence file"
    length = npair + 1 if r < 0.5 else npair + rng.randrange(0, 40)
    if rng.random() < 0.04:
        length = rng.randrange(0, max(1, npair))  # too short
    alphabet = SEQUENCE_BASES + SEQUENCE_BASES.lower() if rng.random() < 0.3 else SEQUENCE_BASES
    bases = [rng.choice(alphabet) for _ in range(length)]
    junk = rng.random() < 0.2
    lines: list[str] = []
    if rng.random() < 0.1:
        lines.append("> a title line, its letters A, C, G and T count too")
    width = rng.choice([60, 70, 80, 80, 100, 10, 1])
    i = 0
    while i < len(bases):
        w = width if rng.random() < 0.9 else rng.randrange(1, 120)
        chunk = "".join(bases[i:i + w])
        if junk:
            chunk = "".join(c + (rng.choice(" 0123456789NnUu-*") if rng.random() < 0.1 else "") for c in chunk)
        lines.append(chunk)
        i += w
    eol = "\r\n" if rng.random() < 0.05 else "\n"
    text = eol.join(lines) + (eol if rng.random() < 0.95 else "")
    if rng.random() < 0.01:
        text = ("ACGT" * 20 + "\n") * 1005  # more records than the reader takes
    files["sequence.ply"] = text.encode()
    return "sequence mode"


def direct_mode(rng: random.Random, npair: int, parameter: list[str]) -> str:
    extreme = extreme_rate(rng)
    family = rng.random() < 0.5  # one base-edge-orientation family for the whole helix
    fixed_label = None
    count = npair if rng.random() < 0.96 else rng.randrange(0, max(1, npair))
    labels, values = [], []
    for _ in range(min(count, 400)):
        if fixed_label is None or not family:
            b1 = rng.choice(BASES)
            b2 = rng.choice(BASES)
            if rng.random() < 0.003:
                b1 = rng.choice("agcutXN ")
            e1 = rng.choice(EDGE_LETTERS) if rng.random() < 0.98 else rng.choice("Xx -1")
            e2 = rng.choice(EDGE_LETTERS) if rng.random() < 0.98 else rng.choice("Xx -1")
            o = rng.choice(ORIENT_LETTERS)
            fixed_label = f"{b1} {b2} {e1} {e2}{o}"
        labels.append(fixed_label)
        values.append(step_values(rng, extreme) + pair_values(rng, extreme))
    records(rng, labels, values, parameter)
    return "direct mode" + (", one family" if family else "")


# --------------------------------------------------------------- templates


def template_variant(rng: random.Random, base: str) -> tuple[bytes | None, str]:
    """The template file: the given one, or changed in one of many ways.
    None: no file."""
    r = rng.random()
    if r < 0.80:
        return base.encode(), "templates as given"
    lines = base.split("\n")
    headers = [i for i, line in enumerate(lines) if line.startswith("COMPND")]
    what = rng.choice([
        "missing", "cut", "bad number", "count over 40", "count changed", "block dropped", "reversed blocks",
        "duplicated block", "crlf", "no final line feed", "renamed residue", "renamed atom", "moved atoms",
        "hydrogens only", "long remark", "lower-case edge", "unknown edges", "empty",
    ])
    if what == "missing":
        return None, "no template file"
    if what == "cut":
        return base[: rng.randrange(0, len(base))].encode(), what
    if what == "bad number":
        atoms = [i for i, line in enumerate(lines) if len(line) >= 54 and not line.startswith(("COMPND", "REMARK"))]
        i = rng.choice(atoms)
        col = rng.randrange(23, 54)
        lines[i] = lines[i][:col] + rng.choice("x.-+E") + lines[i][col + 1:]
    elif what in ("count over 40", "count changed"):
        i = rng.choice(headers)
        n = rng.choice([41, 99]) if what == "count over 40" else rng.choice([0, 1, 2, 3, -1, 20])
        lines[i] = lines[i][:18] + f"{n:3d}" + lines[i][21:]
    elif what == "block dropped":
        i = rng.choice(headers)
        end = next((h for h in headers if h > i), len(lines))
        del lines[i:end]
    elif what == "reversed blocks":
        blocks = []
        for k, h in enumerate(headers):
            blocks.append(lines[h: headers[k + 1] if k + 1 < len(headers) else len(lines)])
        lines = lines[: headers[0]] + [line for b in reversed(blocks) for line in b]
    elif what == "duplicated block":
        i = rng.choice(headers)
        end = next((h for h in headers if h > i), len(lines))
        block = [shift_atom(rng, line) for line in lines[i:end]]
        lines = lines + block
    elif what == "crlf":
        return "\r\n".join(lines).encode(), what
    elif what == "no final line feed":
        return base.rstrip("\n").encode(), what
    elif what == "renamed residue":
        i = rng.choice(headers)
        lines[i] = lines[i][:8] + rng.choice(["ade", "XYZ", " AD", "ADE "]) + lines[i][11:]
    elif what == "renamed atom":
        for _ in range(rng.randrange(1, 6)):
            candidates = [i for i, line in enumerate(lines) if len(line) > 17 and line[13:17].strip()
                          and not line.startswith(("COMPND", "REMARK"))]
            i = rng.choice(candidates)
            lines[i] = lines[i][:13] + rng.choice(["C1* ", "C1' ", "N1  ", "H1  ", "C8  ", "C6  ", "XX  "]) + lines[i][17:]
    elif what == "moved atoms":
        lines = [shift_atom(rng, line) if rng.random() < 0.3 else line for line in lines]
    elif what == "hydrogens only":
        i = rng.choice(headers)
        end = next((h for h in headers if h > i), len(lines))
        for k in range(i + 5, end):
            if len(lines[k]) > 17 and lines[k][13:17].strip() not in ("C1'",):
                lines[k] = lines[k][:13] + "H" + lines[k][14:]
    elif what == "long remark":
        n = rng.choice([81, 200, 5000]) if rng.random() < 0.9 else (1 << 20) + 10
        lines.insert(rng.randrange(0, headers[0] + 1), "REMARK " + "x" * n)
    elif what == "lower-case edge":
        i = rng.choice(headers)
        lines[i] = lines[i][:12] + rng.choice("whsgz+") + lines[i][13:]
    elif what == "unknown edges":
        i = rng.choice(headers)
        lines[i] = lines[i][:12] + rng.choice("QX1 ") + lines[i][13:]
    elif what == "empty":
        return b"", what
    return "\n".join(lines).encode(), what


def shift_atom(rng: random.Random, line: str) -> str:
    if line.startswith(("COMPND", "REMARK")) or len(line) < 54:
        return line
    try:
        xyz = [float(line[30 + 8 * k: 38 + 8 * k]) for k in range(3)]
    except ValueError:
        return line
    xyz = [v + rng.uniform(-0.5, 0.5) for v in xyz]
    return line[:30] + "".join(f"{v:8.3f}" for v in xyz) + line[54:]


# --------------------------------------------------------------- command line


def command_line(rng: random.Random) -> tuple[list[str], str | None, str]:
    """The words, and the name the parameter file goes under (None: fort.2)."""
    r = rng.random()
    out_names = ["model.pdb", "out", "a" * 20 + ".pdb", "b" * 25, "c" * 80, "d" * 81, "dir/x.pdb", "double.hlx",
                 "sub"]
    if r < 0.62:
        return [], "parameter.loc", "no words"
    if r < 0.69:
        return ["my.par"], "my.par", "one word"
    if r < 0.76:
        opt = rng.choice(["-inp", "-par", "-loc", "-input", "-parameters", "-locx"])
        return [opt, "p.loc"], "p.loc", "two words, input"
    if r < 0.81:
        return [rng.choice(["-out", "-pdb", "-output"]), rng.choice(out_names)], None, "two words, output, fort.2"
    if r < 0.94:
        name = rng.choice(out_names)
        i = rng.choice(["-inp", "-par"])
        o = rng.choice(["-out", "-pdb"])
        words = [i, "p.loc", o, name] if rng.random() < 0.5 else [o, name, i, "p.loc"]
        return words, "p.loc", "four words"
    odd = [
        (["-inp", "missing.loc"], "p.loc", "missing parameter file"),
        (["missing.loc"], "p.loc", "missing parameter file"),
        (["-INP", "p.loc"], "p.loc", "upper-case option"),
        (["-xyz", "p.loc"], "p.loc", "unknown option"),
        (["p.loc", "x", "y"], "p.loc", "three words"),
        (["-inp", "p.loc", "-out", "o.pdb", "extra"], "p.loc", "five words"),
        (["-inp", "p.loc", "-loc", "q.loc"], "p.loc", "four words with -loc"),
        (["-inp", "p.loc", "x.loc", "o.pdb"], "p.loc", "four words, third not an option"),
        (["-out", "a.pdb", "-pdb", "b.pdb"], None, "four words, two outputs"),
        (["-inp", "missing.loc", "-out", "o.pdb"], "p.loc", "four words, missing input"),
        (["-inp", "p.loc", "-out", "p.loc"], "p.loc", "output onto the parameter file"),
        (["--help"], "parameter.loc", "help"),
        (["-h"], "parameter.loc", "help"),
        (["--version"], "parameter.loc", "version"),
        ([""], "parameter.loc", "empty word"),
        (["-"], "parameter.loc", "lone hyphen"),
        (["-inp", "dir"], "p.loc", "parameter file is a directory"),
    ]
    return rng.choice(odd)


# --------------------------------------------------------------- cases


def make_case(seed: int, index: int, templates: list[str]) -> Case:
    rng = random.Random(f"{seed}-{index}")
    files: dict[str, bytes] = {}
    dirs: list[str] = ["dir", "sub"] if rng.random() < 0.05 else []
    words, parameter_name, what_words = command_line(rng)

    npair = pair_count(rng)
    r = rng.random()
    seqmode = 0 if r < 0.5 else rng.choice([1, 1, 1, 2, -1])
    nyopt = rng.choice([1, 1, 1, 0, 0, 2, -1])
    parameter = [header(rng, npair, seqmode, nyopt)]
    if seqmode != 0:
        what_mode = sequence_mode(rng, npair, files, parameter)
    else:
        what_mode = direct_mode(rng, npair, parameter)
    text = "".join(parameter)
    if rng.random() < 0.03:
        text = text.replace("\n", "\r\n")
    if rng.random() < 0.02:
        text = text.rstrip("\n")
    if rng.random() < 0.002:
        text = "x" * ((1 << 20) + 5)  # one record past the record limit
    if parameter_name is None or rng.random() < 0.05:
        files["fort.2"] = text.encode()
    if parameter_name is not None:
        files[parameter_name] = text.encode()

    base = rng.choice(templates)
    content, what_templates = template_variant(rng, base)
    if content is None and rng.random() < 0.2:
        dirs.append("DataSet.dat")
        what_templates = "template file is a directory"
    elif content is not None:
        files["DataSet.dat"] = content

    # Leftovers of an earlier run, longer than what this one writes.
    if rng.random() < 0.1:
        files["allatoms.pdb"] = ("ATOM  old\n" * 50000).encode()
    if rng.random() < 0.05:
        files["double.hlx"] = b"old report\n" * 1000
    if rng.random() < 0.05:
        files["fort.40"] = b"old list\n"
    return Case(words, files, dirs, f"{what_words}; {what_mode}; {what_templates}")


def template_bases(paths: list[pathlib.Path]) -> list[str]:
    """The first file, then the others in the order of their paths (so that
    a shell's or CMake's listing of them gives the same cases)."""
    texts = [paths[0].read_text()] + [p.read_text() for p in sorted(paths[1:], key=str)]
    # The program's own file most of the time.
    return [texts[0]] * max(1, round(1.5 * (len(texts) - 1))) + texts[1:]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--templates", type=pathlib.Path, nargs="+", required=True,
                        help="template files the cases start from (the first most often)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    bases = template_bases(args.templates)
    for i in range(args.first, args.first + args.count):
        case = make_case(args.seed, i, bases)
        case.write(args.out / str(i))
        (args.out / str(i) / "args").write_text("".join(w + "\n" for w in case.words))
        print(f"{i}: {case.what}")


if __name__ == "__main__":
    main()
