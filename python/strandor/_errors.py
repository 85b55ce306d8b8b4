"""The errors strandor raises: every one a strandor.Error, carrying the
message the programs give for the same input."""


class Error(Exception):
    """Every error of the library."""


class StopError(Error):
    """The legacy run stopped, as ``strandor`` would on the same files.

    ``str(e)`` is what the stop says (its console records and its standard
    error lines); ``console``, ``stderr`` and ``status`` are, byte for byte,
    the program's standard output, standard error and exit status.
    """

    console = ""
    stderr = ""
    status = 1


class InputError(Error):
    """An input that ``strandor --sequence`` or ``--steps`` refuses before it
    builds: a strand's letter, a partner that does not pair, a form, a named
    pair, a step table, a template file. ``str(e)`` is the program's line on
    standard error without ``strandor: ``, ``status`` its exit status."""

    status = 1


class ModelError(Error):
    """The model cannot be made as asked: a chain that cannot be named as
    the kind asked (a T in a chain forced to RNA), or a model a format
    cannot hold."""


class ModelFileError(ModelError):
    """The model file was not written (the file is left as it was).
    ``output_failure``: the system refused the write (rather than the
    model being refused)."""

    output_failure = False


class StructureError(Error):
    """A structure (or its pair list) that the analysis or the fit cannot
    take: the message names the file, the residue or the line."""


class ParameterFileError(Error):
    """A standard parameter file refused: ``file``, ``line`` and ``field``
    say where."""

    file = ""
    line = 0
    field = ""
