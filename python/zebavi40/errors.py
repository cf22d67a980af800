"""The module's exceptions.

Error carries, where a library function failed, the function's name and the
number it returned (zebavi40.h's results: AVI_READ_SHORT 0 and
AVI_READ_NOTFOUND 102 for the reading functions, AVI_WRITE_BADSTATE 1 and
AVI_WRITE_FAILED 2 for the writing and updating ones, 0 for AVIOPEN and
AVICREATESTREAM, which give no reason).
"""

from typing import Optional

__all__ = ["Error", "UnsupportedFormat"]


class Error(Exception):
    """A call of the library failed, or a file holds what cannot be read."""

    def __init__(self, message: str, function: Optional[str] = None,
                 result: Optional[int] = None):
        super().__init__(message)
        self.function = function
        self.result = result


class UnsupportedFormat(Error):
    """A stream whose format the module does not decode."""
