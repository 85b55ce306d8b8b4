"""Strandor from Python: all-atom models of DNA and RNA double helices built
from parameters, and a structure's parameters measured or fitted, in memory.

    import strandor
    model = strandor.build("GCGGAGUCGC", pairs={6: "sheared"})   # strandor --sequence ... --pair 6=sheared
    model = strandor.build_legacy(open("parameter.loc").read(), open("sequence.ply").read())
    model.write("bdna.cif")              # the file `strandor --model bdna.cif` writes
    xyz = model.coordinates              # N x 3, float64
    analysis = strandor.analyze("430d.cif")
    print(analysis.to_text())            # what `strandor-fit --standard` writes

Builds release the GIL and use no thread of their own, so a thread pool
runs as many at once as it has threads; models pickle, for process pools
and clusters. The manual is docs/python.md.
"""
import errno
import os

from . import _core
from ._core import Model
from ._errors import (Error, InputError, ModelError, ModelFileError, ParameterFileError, StopError,
                      StructureError)
from ._records import Chain, OpenStep, ReleasedNucleotide

__all__ = ["Analysis", "Chain", "Error", "Fit", "InputError", "Model", "ModelError", "ModelFileError", "OpenStep",
           "ParameterFileError", "ReleasedNucleotide", "StopError", "StructureError", "analyze", "build",
           "build_legacy", "default_templates", "fit", "version"]

version = _core.version
__version__ = version
# The template data file the installed program reads (its STRANDOR_DATASET).
default_templates = _core.default_templates


def _bytes(text):
    """A text's bytes: a str as UTF-8 (any lone surrogate as the byte it
    stands for), bytes as they are."""
    if isinstance(text, (bytes, bytearray, memoryview)):
        return bytes(text)
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    raise TypeError(f"expected a text (str or bytes), not {type(text).__name__}")


def _read(path, what, error):
    path = os.fspath(path)
    try:
        with open(path, "rb") as f:
            return f.read(), path
    except OSError as e:
        raise error(f"cannot open the {what} {path}: {os.strerror(e.errno or errno.ENOENT)}") from e


def _is_path(source):
    """A path: an os.PathLike, or a str of one line (a file's text has
    several)."""
    return isinstance(source, os.PathLike) or (isinstance(source, str) and "\n" not in source)


def _file_text(source, what):
    """(bytes, name) of a text file given as a path or as its text."""
    if _is_path(source):
        return _read(source, what, Error)
    return _bytes(source), f"<{what}>"


def _templates(templates):
    return default_templates if templates is None else os.fspath(templates)


def build_legacy(parameter_text, sequence_text=None, *, kind="auto", bases_only=False, templates=None,
                 name="model"):
    """The model `strandor --model FILE` builds from the legacy inputs.

    parameter_text: the parameter file's text (``parameter.loc``), or a
        pathlib.Path to it.
    sequence_text: the sequence file's text (``sequence.ply``, sequence
        mode), or a pathlib.Path; None where there is none (the run then
        stops as it does without the file, if it needs one).
    kind: "auto" (each strand's kind by its letters: U makes RNA), "dna" or
        "rna", as --kind.
    bases_only: the bases and C1' alone, as --bases-only.
    templates: the template data file (default: the one the program reads,
        strandor.default_templates).
    name: the model's name, which its mmCIF text gives as the data block's
        (``--model NAME.cif``).

    The parameter and sequence files are read, and the pairs built, by the
    program's own run in memory: the same arithmetic, the same stops
    (raised as strandor.StopError with the program's console, standard
    error and exit status), and ``model.console`` is the program's console
    byte for byte. No file is read but the templates, none is written.
    """
    if isinstance(parameter_text, os.PathLike):
        parameter_text = _read(parameter_text, "parameter file", Error)[0]
    if isinstance(sequence_text, os.PathLike):
        sequence_text = _read(sequence_text, "sequence file", Error)[0]
    return _core.build_legacy(_bytes(parameter_text), None if sequence_text is None else _bytes(sequence_text),
                              _templates(templates), kind, bool(bases_only), name)


def _pair_words(pairs):
    """Each named pair as --pair takes it, "K=NAME": from a mapping
    {K: NAME} (in its order) or a sequence of (K, NAME) or "K=NAME"."""
    if pairs is None:
        return []
    items = pairs.items() if hasattr(pairs, "items") else pairs
    words = []
    for item in items:
        if isinstance(item, str):
            words.append(item)
        else:
            k, name = item
            words.append(f"{k}={name}")
    return words


def build(sequence=None, *, form=None, partner=None, pairs=None, step_table=None, steps=None, kind="auto",
          bases_only=False, templates=None, name="model"):
    """The model `strandor --sequence SEQUENCE --model FILE` builds (or,
    with `steps`, `strandor --steps FILE --model OUT`).

    sequence: strand I, 5' to 3' (A C G T U, either case).
    form: "b-dna", "a-dna" or "a-rna" (--form; default by the strands'
        kinds); step_table: the path of a step table (--step-table) instead.
    partner: strand II, 5' to 3' (--partner; default the complement).
    pairs: named pairs, {8: "sheared"} or [(8, "sheared")] (--pair 8=sheared).
    steps: a standard parameter file (its path, or its text) to build
        from instead of a sequence (--steps); none of the options above
        beside it.
    kind, bases_only, templates, name: as for build_legacy.

    Designed, placed and completed by the program's own functions: the
    model's files are byte for byte the program's. A refusal raises
    strandor.InputError (strandor.ParameterFileError for a standard
    parameter file) with the program's message.
    """
    kind_word = kind
    if steps is not None:
        if sequence is not None or form is not None or partner is not None or pairs or step_table is not None:
            raise ValueError("steps builds from the standard parameter file alone: no sequence, form, partner, "
                             "pairs or step_table beside it")
        if _is_path(steps):
            file = os.fspath(steps)
            try:
                with open(file, "rb") as f:
                    text = f.read()
            except OSError:
                raise InputError(f"cannot open the standard parameter file {file}") from None
        else:
            text, file = _bytes(steps), "<steps>"
        return _core.build_steps(text, file, _templates(templates), kind_word, bool(bases_only), name)
    if not isinstance(sequence, str):
        raise TypeError("build takes a sequence (a str of A C G T U) or steps")
    if step_table is not None:
        if not _is_path(step_table):
            raise ValueError("step_table takes the step table's path")
        step_table = os.fspath(step_table)
    return _core.build_sequence(sequence, partner, form or "", _pair_words(pairs), step_table or "",
                                _templates(templates), kind_word, bool(bases_only), name)


def _structure(source):
    """(bytes, name) of a structure given as a gemmi.Structure, a
    strandor.Model, a path or a text (PDB or mmCIF)."""
    if isinstance(source, Model):
        return _bytes(source.to_mmcif()), source.name
    if hasattr(source, "make_mmcif_document"):  # a gemmi.Structure
        return _bytes(source.make_mmcif_document().as_string()), source.name or "<gemmi.Structure>"
    if _is_path(source):
        return _read(source, "structure file", StructureError)
    return _bytes(source), "<structure>"


def _pairs(pairs):
    """The pair list's bytes: from a path, a text, or a sequence of pairs,
    each ("A:1", "B:24") or ("A:1", "B:24", "A G H ST") or one line."""
    if pairs is None:
        return None
    if isinstance(pairs, (str, bytes, os.PathLike)):
        if _is_path(pairs):
            return _read(pairs, "pair list", StructureError)[0]
        return _bytes(pairs)
    lines = [item if isinstance(item, str) else " ".join(item) for item in pairs]
    return _bytes("".join(line + "\n" for line in lines))


class Analysis:
    """A structure's own base pairs and steps in the standard reference
    frame (Olson et al. 2001), as ``strandor-fit --standard`` measures them.

    pair_names: each pair's name as the parameter file writes it ("C-G";
        "+" for a pair whose bases' normals point the same way).
    residues: each pair's two residues, ("A:1", "B:24").
    pair_parameters: N x 6, PAIR_PARAMETERS (angstrom, degrees).
    step_parameters: (N - 1) x 6, STEP_PARAMETERS; row i is the step from
        pair i to pair i + 1 (0-based).
    helical_parameters: (N - 1) x 6, HELICAL_PARAMETERS.
    pair_origins: N x 3, each pair frame's origin; pair_axes: N x 3 x 3,
        row k of pair_axes[i] its axis x, y or z.
    z_form: the structure was read as a left-handed Z-form duplex.
    """

    PAIR_PARAMETERS = ("shear", "stretch", "stagger", "buckle", "propeller", "opening")
    STEP_PARAMETERS = ("shift", "slide", "rise", "tilt", "roll", "twist")
    HELICAL_PARAMETERS = ("x_displacement", "y_displacement", "helical_rise", "inclination", "tip",
                          "helical_twist")

    def __init__(self, values):
        for key, value in values.items():
            setattr(self, key, value)

    def __len__(self):
        return len(self.pair_names)

    def __repr__(self):
        return f"<strandor.Analysis: {len(self)} pairs{', Z-form' if self.z_form else ''}>"

    def to_text(self, decimals=4, helical=False):
        """The standard parameter file (bp_step.par; with helical, the local
        helical parameters in the step columns, bp_helical.par), each number
        with `decimals` decimals (2 or 4): with 4, as strandor-fit
        --standard writes it, read back to 5e-5."""
        steps = self.helical_parameters if helical else self.step_parameters
        return _core.parameter_file_text(self.pair_names, self.pair_parameters, steps, bool(helical), decimals)


def analyze(structure, pairs=None, *, map=None):
    """The structure's pairs and steps in the standard reference frame.

    structure: a path (a pathlib.Path, or a str of one line), the file's
        text (PDB or mmCIF), a gemmi.Structure (read through its mmCIF
        text) or a strandor.Model.
    pairs: the pair list as strandor-fit --pairs takes it (a path, its
        text, or a sequence of pairs: ("A:1", "B:24") or a line each);
        None pairs the first model's two chains antiparallel.
    map: residue names read as a base letter, {"CBV": "C"} (--map).

    Raises strandor.StructureError with strandor-fit's message.
    """
    contents, name = _structure(structure)
    return Analysis(_core.analyze(contents, name, _pairs(pairs), dict(map or {})))


class Fit:
    """The direct-mode parameters with which strandor rebuilds a structure,
    as strandor-fit finds them.

    parameter_text: the parameter file (what strandor-fit -o writes).
    report: the report (what strandor-fit writes on standard error).
    families: each pair's letters, edges and orientation ("A G H ST").
    pair_parameters: N x 6, PAIR_PARAMETERS as written (columns 59-106).
    step_parameters: N x 6, STEP_PARAMETERS as written (columns 11-58);
        row i places pair i against pair i + 1, the last moves the model.
    pair_rmsd, pair_floor, pair_atoms, runners_up, margins: each
        pair's fit, floor, compared atoms, the next best family and its
        RMSD less this.
    step_rmsd: each step's RMSD of the pair it places.
    floor, pairs_rmsd, model_rmsd (None when not rebuilt), model_atoms.
    """

    PAIR_PARAMETERS = ("buckle", "opening", "propeller", "stagger", "shear", "stretch")
    STEP_PARAMETERS = ("tilt", "roll", "twist", "shift", "slide", "rise")

    def __init__(self, values, templates):
        for key, value in values.items():
            setattr(self, key, value)
        if self.model_rmsd < 0:
            self.model_rmsd = None
        self._templates = templates

    def __len__(self):
        return len(self.families)

    def __repr__(self):
        rebuilt = "not rebuilt" if self.model_rmsd is None else f"model {self.model_rmsd:.3f} A"
        return f"<strandor.Fit: {len(self)} pairs, floor {self.floor:.3f} A, pairs {self.pairs_rmsd:.3f} A, {rebuilt}>"

    def build(self, **options):
        """The model of the fitted parameter file (build_legacy's options;
        the fit's template file unless told)."""
        options.setdefault("templates", self._templates)
        return build_legacy(self.parameter_text, **options)


def fit(structure, pairs=None, *, map=None, nyopt=1, rebuild=True, templates=None):
    """The direct-mode parameters that rebuild the structure, as strandor-fit.

    structure, pairs, map: as analyze takes them.
    nyopt: the pair frame's reference atoms, 1 C1' (default), 0 C8/C6.
    rebuild: measure the whole model by a run of the program.
    templates: the template data file (default strandor.default_templates).

    Raises strandor.StructureError with strandor-fit's message.
    """
    contents, name = _structure(structure)
    templates = _templates(templates)
    return Fit(_core.fit(contents, name, _pairs(pairs), dict(map or {}), templates, int(nyopt), bool(rebuild)),
               templates)
