"""The program's stops and warnings in Python."""

import warnings


class Error(ValueError):
    """A stop of the program: its one-line message (the file or the model,
    the item and the fix), as the program writes it before it ends with
    exit status 1. Numbers in messages count from 1, as in the program's
    files: element k of a message is row k - 1 of the model's arrays."""


class Warning(UserWarning):
    """A warning of the program (what it writes to standard error with
    'warning:'); the run goes on. warnings.simplefilter("ignore",
    ormavel.Warning) silences them."""


def warn(line, stacklevel):
    warnings.warn(line.strip(), Warning, stacklevel=stacklevel + 1)
