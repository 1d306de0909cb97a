"""The one kind of error the tools report: a message that names the file,
the item and the fix, shown as one line and ending the tool with status 1."""


class ModelError(Exception):
    pass


def fail(where, problem, fix):
    """Raises the error `where: problem; fix`."""
    raise ModelError(f"{where}: {problem}; {fix}")
