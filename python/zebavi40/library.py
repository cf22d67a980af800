"""Finding and loading the zebavi40 shared library, and the C functions' types.

The library is looked for, in this order:

1. the file named by the environment variable ZEBAVI40_LIBRARY;
2. beside this module (a library copied into the package when it was built);
3. on the system's path: what ctypes.util.find_library("zebavi40") finds, or
   the plain name, which the dynamic loader looks up itself
   (LD_LIBRARY_PATH, the installed prefix's lib folder).

It is loaded on first use, so that the module imports without it. On Windows
ZEBAVI40.DLL's functions are __stdcall (WinDLL); elsewhere the C convention.
"""

import ctypes
import ctypes.util
import os
import sys
import threading
from ctypes import POINTER, c_char_p, c_int16, c_int32, c_uint16, c_uint32, c_void_p

__all__ = ["LibraryNotFoundError", "library", "library_path"]

if sys.platform == "win32":
    _NAMES = ("ZEBAVI40.DLL",)
elif sys.platform == "darwin":
    _NAMES = ("libzebavi40.0.dylib", "libzebavi40.dylib")
else:
    _NAMES = ("libzebavi40.so.0", "libzebavi40.so")

# Each function: its result type, then its argument types, as zebavi40.h
# declares them.
_I32P = POINTER(c_int32)
_PROTOTYPES = {
    "AVIOPEN": (c_void_p, c_char_p, c_uint32, c_void_p, c_int32),
    "AVICLOSE": (c_int32, c_void_p),
    "AVIGETSTREAMHEADER": (c_int32, c_void_p, c_uint16, c_void_p, _I32P, _I32P, _I32P),
    "AVIGETSTREAMFORMAT": (c_int32, c_void_p, c_uint16, c_void_p, c_int32),
    "AVIGETSTREAMDATA": (c_int32, c_void_p, c_uint16, c_void_p, c_int32),
    "AVIGETCHUNKINFO": (c_int32, c_void_p, c_uint16, c_int32, _I32P, POINTER(c_uint32),
                        POINTER(c_uint16)),
    "AVIGETCHUNK": (c_int32, c_void_p, c_uint16, c_int32, c_void_p, c_int32),
    "AVICREATESTREAM": (c_uint16, c_void_p, c_void_p, c_int32),
    "AVIWRITESTREAMFORMAT": (c_int32, c_void_p, c_void_p, c_int32),
    "AVIWRITETOSTREAM": (c_int32, c_void_p, c_uint16, c_uint16, c_void_p, c_int32),
    "AVIWRITERECORD": (c_int32, c_void_p, c_uint16, c_uint16, c_void_p, c_int32, c_uint16,
                       c_uint16, c_void_p, c_int32),
    "AVIGETSOUND": (c_int32, c_void_p, c_uint16, c_uint16, c_uint16, c_void_p, c_int32),
    "AVIUPDATESOUND": (c_int32, c_void_p, c_uint16, c_uint16, c_uint16, c_void_p, c_int32),
    "AVIUPDATEFILEHEADER": (c_int32, c_void_p, c_void_p, c_int32),
    "AVIUPDATESTREAMHEADER": (c_int32, c_void_p, c_uint16, c_void_p, c_int32),
    "AVIUPDATESTREAMFORMAT": (c_int32, c_void_p, c_uint16, c_void_p, c_int32),
    "AVIGETDISPCHUNKINFO": (c_int32, c_void_p, c_uint16, _I32P, c_void_p),
    "AVIGETDISPCHUNK": (c_int32, c_void_p, c_uint16, c_void_p, c_int32),
    "WEP": (c_int32, c_int16),
}


class LibraryNotFoundError(OSError):
    """The zebavi40 shared library could not be loaded."""


_lock = threading.Lock()
_loaded = None
_loaded_path = None


def _candidates():
    named = os.environ.get("ZEBAVI40_LIBRARY")
    if named:
        return [named]
    here = os.path.dirname(os.path.abspath(__file__))
    found = [os.path.join(here, name) for name in _NAMES
             if os.path.exists(os.path.join(here, name))]
    system = ctypes.util.find_library("zebavi40")
    if system:
        found.append(system)
    found.extend(_NAMES)
    return found


def _load(path):
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    handle = loader(path)
    for name, (result, *arguments) in _PROTOTYPES.items():
        function = getattr(handle, name)
        function.restype = result
        function.argtypes = arguments
    return handle


def library():
    """The loaded library, its functions typed; raises LibraryNotFoundError."""
    global _loaded, _loaded_path
    with _lock:
        if _loaded is None:
            tried = []
            for path in _candidates():
                try:
                    _loaded = _load(path)
                    _loaded_path = path
                    break
                except (OSError, AttributeError) as error:
                    tried.append(f"{path}: {error}")
            else:
                raise LibraryNotFoundError(
                    "the zebavi40 library was not found; set ZEBAVI40_LIBRARY to its file "
                    "(tried " + "; ".join(tried) + ")")
        return _loaded


def library_path():
    """The name or path the library was loaded from (loading it first)."""
    library()
    return _loaded_path
