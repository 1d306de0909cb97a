"""The one kind of error the tools report: a message that names the file,
the item and the fix, shown as one line and ending the tool with status 1."""


class ModelError(Exception):
    pass


def fail(where, problem, fix):
    """Raises the error `where: problem; fix`, on one line: control
    characters of a name (a group, a file) are shown as \\xHH."""
    text = f"{where}: {problem}; {fix}"
    raise ModelError("".join(c if ord(c) >= 32 and ord(c) != 127 else f"\\x{ord(c):02X}" for c in text))
