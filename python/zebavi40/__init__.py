"""zebavi40: reading and writing AVI movie files, in pure Python over the
zebavi40 library's C interface (ctypes), with NumPy arrays for frames and
samples.

    import zebavi40

    with zebavi40.open("demo.avi") as movie:
        print(movie.main_header.width, movie.main_header.height)
        for stream in movie.streams:
            print(stream.number, stream.type, len(movie.chunks(stream.number)))
        for frame in movie.video_frames():   # (height, width, 3) uint8, RGB
            ...
        samples = movie.audio()               # (frames, channels)

    with zebavi40.create("out.avi") as out:
        video = out.add_video_stream(160, 120, rate=15)
        out.write_frame(video, frame)

The library is found through ZEBAVI40_LIBRARY, beside this package, or on
the system's path (zebavi40.library). Failures raise zebavi40.Error, which
names the library function and its result.
"""

from .errors import Error, UnsupportedFormat
from .frames import apply_palette_change, frame_bytes, palette_change
from .library import LibraryNotFoundError, library_path
from .movie import Chunk, DisplayChunk, Movie, Stream, open
from .records import (AVIF_COPYRIGHTED, AVIF_HASINDEX, AVIF_ISINTERLEAVED, AVIF_MUSTUSEINDEX,
                      AVIF_WASCAPTUREFILE, AVIIF_KEYFRAME, AVIIF_LIST, BI_RGB,
                      WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM, BitmapInfo, MainHeader,
                      StreamHeader, WaveFormat, fourcc, fourcc_text)
from .writer import Writer, create

# The library's version (ZEBAVI40_VERSION_STRING of zebavi40.h).
__version__ = "0.1.0"

__all__ = [
    "open", "create", "Movie", "Writer", "Stream", "Chunk", "DisplayChunk", "MainHeader",
    "StreamHeader", "BitmapInfo", "WaveFormat", "Error", "UnsupportedFormat",
    "LibraryNotFoundError", "library_path", "frame_bytes", "palette_change",
    "apply_palette_change", "fourcc", "fourcc_text", "AVIF_HASINDEX", "AVIF_MUSTUSEINDEX",
    "AVIF_ISINTERLEAVED", "AVIF_WASCAPTUREFILE", "AVIF_COPYRIGHTED", "AVIIF_LIST",
    "AVIIF_KEYFRAME", "BI_RGB", "WAVE_FORMAT_PCM", "WAVE_FORMAT_IEEE_FLOAT",
]
