"""An AVI file opened for reading through the library: its main header, its
streams, their chunks, video frames and audio samples, and the in-place
updates of its headers.

Streams are numbered from 0, their order in the file, as the reading
functions and the chunk ids ("00db", "01wb") number them; where a library
function counts them from 1 (the updates), the module adds the 1.
"""

import ctypes
import os
import sys
from dataclasses import dataclass
from typing import Iterator, List, Optional, Tuple

import numpy as np

from .errors import Error, UnsupportedFormat
from .frames import FrameDecoder
from .library import library
from .records import (WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM, BitmapInfo, MainHeader,
                      StreamHeader, WaveFormat)

__all__ = ["Movie", "Stream", "Chunk", "DisplayChunk", "open", "file_name_bytes"]

MMIO_READ = 0x0
MMIO_WRITE = 0x1
MMIO_READWRITE = 0x2
MMIO_CREATE = 0x1000
AVI_READ_OK = 1
AVI_WRITE_OK = 0
_PALETTE_CHANGE = "pc"


def file_name_bytes(path) -> bytes:
    """A file name as the library takes it: the file system's encoding, or
    on Windows the ANSI code page."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    return path.encode("mbcs") if sys.platform == "win32" else os.fsencode(path)


def kind_text(kind: int) -> str:
    """A two-character chunk kind ("db", "wb", "pc") from its 16-bit value."""
    return kind.to_bytes(2, "little").decode("latin-1")


def kind_value(kind: str) -> int:
    data = kind.encode("latin-1")
    if len(data) != 2:
        raise ValueError(f"a chunk kind has 2 characters, not {kind!r}")
    return int.from_bytes(data, "little")


@dataclass(frozen=True)
class Chunk:
    """A data chunk as the index describes it."""
    stream: int
    number: int  # from 0, over every kind of the stream's chunks
    kind: str  # "db", "dc", "wb", "pc", ...
    length: int
    flags: int


@dataclass(frozen=True)
class DisplayChunk:
    """A DISP chunk at the form's top level: its type and its data."""
    type: int
    data: bytes


@dataclass
class Stream:
    """A stream's description: its header, format and extra data (strd)."""
    number: int  # from 0
    header: StreamHeader
    format: bytes
    extra: bytes

    @property
    def type(self) -> str:
        return self.header.type

    @property
    def video_format(self) -> Optional[BitmapInfo]:
        """The format as a BITMAPINFOHEADER, for a video stream ("vids")."""
        if self.type != "vids":
            return None
        return BitmapInfo.from_bytes(self.format)

    @property
    def audio_format(self) -> Optional[WaveFormat]:
        """The format as a WAVEFORMATEX, for an audio stream ("auds")."""
        if self.type != "auds":
            return None
        return WaveFormat.from_bytes(self.format)


def _check(function: str, result: int, wanted: int, what: str):
    if result != wanted:
        raise Error(f"{function} failed ({result}): {what}", function, result)


class Movie:
    """An AVI file opened for reading, or with writable=True also for the
    in-place updates. A context manager: the file is closed at the end."""

    def __init__(self, path, writable: bool = False):
        self._record = None
        self.path = os.fspath(path)
        self._lib = library()
        if not os.path.exists(self.path):
            raise FileNotFoundError(2, "No such file", self.path)
        buffer = ctypes.create_string_buffer(MainHeader.SIZE)
        flags = MMIO_READWRITE if writable else MMIO_READ
        record = self._lib.AVIOPEN(file_name_bytes(self.path), flags, buffer, MainHeader.SIZE)
        if not record:
            raise Error(f"{self.path} cannot be opened as an AVI file", "AVIOPEN", 0)
        self._record = record
        self.main_header = MainHeader.from_bytes(buffer.raw)
        self.streams: Tuple[Stream, ...] = tuple(self._read_streams())
        self._chunks = {}

    # --- opening and closing ------------------------------------------------

    def close(self) -> None:
        if self._record:
            record, self._record = self._record, None
            self._lib.AVICLOSE(record)

    def __enter__(self) -> "Movie":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        if getattr(self, "_record", None):
            self.close()

    def _live(self):
        if not self._record:
            raise ValueError("the movie is closed")
        return self._record

    # --- streams ---------------------------------------------------------------

    def _read_streams(self):
        header_size, format_size, extra_size = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
        for number in range(0x10000):
            buffer = ctypes.create_string_buffer(StreamHeader.READ_SIZE)
            result = self._lib.AVIGETSTREAMHEADER(self._record, number, buffer,
                                                  ctypes.byref(header_size),
                                                  ctypes.byref(format_size),
                                                  ctypes.byref(extra_size))
            if result != AVI_READ_OK:
                return  # past the last stream list
            header = buffer.raw[:header_size.value]
            fmt = self._read_description("AVIGETSTREAMFORMAT", number, format_size.value)
            extra = self._read_description("AVIGETSTREAMDATA", number, extra_size.value)
            header += bytes(StreamHeader.READ_SIZE - len(header))
            yield Stream(number, StreamHeader.from_bytes(header), fmt, extra)

    def _read_description(self, function: str, stream: int, size: int) -> bytes:
        if size <= 0:
            return b""
        buffer = ctypes.create_string_buffer(size)
        result = getattr(self._lib, function)(self._record, stream, buffer, size)
        _check(function, result, AVI_READ_OK, f"stream {stream} of {self.path}")
        return buffer.raw

    def stream(self, kind: str, number: Optional[int] = None) -> Stream:
        """The stream numbered `number`, which must be of the type kind ("vids",
        "auds"); without a number, the first stream of that type."""
        if number is not None:
            if not 0 <= number < len(self.streams):
                raise Error(f"{self.path} has no stream {number}")
            if self.streams[number].type != kind:
                raise Error(f"stream {number} of {self.path} is not {kind!r}")
            return self.streams[number]
        for stream in self.streams:
            if stream.type == kind:
                return stream
        raise Error(f"{self.path} has no {kind!r} stream")

    # --- chunks ------------------------------------------------------------------

    def chunks(self, stream: int) -> List[Chunk]:
        """The stream's data chunks in index order (stream from 0)."""
        if stream not in self._chunks:
            found = []
            length, flags, kind = ctypes.c_int32(), ctypes.c_uint32(), ctypes.c_uint16()
            record = self._live()
            while self._lib.AVIGETCHUNKINFO(record, stream, len(found), ctypes.byref(length),
                                            ctypes.byref(flags),
                                            ctypes.byref(kind)) == AVI_READ_OK:
                found.append(Chunk(stream, len(found), kind_text(kind.value), length.value,
                                   flags.value))
            self._chunks[stream] = found
        return self._chunks[stream]

    def chunk(self, stream: int, number: int) -> bytes:
        """The data of a stream's chunk, numbered from 0 over all its kinds."""
        return bytes(self._read_chunk(self.chunks(stream)[number]))

    def _read_chunk(self, chunk: Chunk) -> bytearray:
        if chunk.length < 0:
            raise Error(f"chunk {chunk.number} of stream {chunk.stream} has a size of "
                        f"{chunk.length}", "AVIGETCHUNKINFO")
        data = bytearray(chunk.length)
        buffer = (ctypes.c_char * len(data)).from_buffer(data) if data else None
        result = self._lib.AVIGETCHUNK(self._live(), chunk.stream, chunk.number, buffer,
                                       chunk.length)
        _check("AVIGETCHUNK", result, AVI_READ_OK,
               f"chunk {chunk.number} of stream {chunk.stream} of {self.path}")
        return data

    # --- frames and samples ------------------------------------------------------

    def frame_count(self, stream: Optional[int] = None) -> int:
        """The video stream's frames: its chunks other than palette changes."""
        s = self.stream("vids", stream)
        return sum(1 for c in self.chunks(s.number) if c.kind != _PALETTE_CHANGE)

    def video_frames(self, stream: Optional[int] = None) -> Iterator[np.ndarray]:
        """Each frame of a video stream (the first without a number) as a new
        (height, width, 3) uint8 array of red, green, blue, top row first,
        with the palette of its moment: the format's colour table as the
        palette changes before the frame left it. An empty chunk (a dropped
        frame) repeats the frame before. Uncompressed 8, 24 and 32-bit frames
        are decoded; other formats raise UnsupportedFormat."""
        s = self.stream("vids", stream)
        decoder = FrameDecoder(s.video_format)
        for chunk in self.chunks(s.number):
            data = self._read_chunk(chunk)
            if chunk.kind == _PALETTE_CHANGE:
                decoder.apply_palette_change(data)
                continue
            decoder.decode(data)
            yield decoder.rgb()

    def audio(self, stream: Optional[int] = None) -> np.ndarray:
        """The samples of a PCM or IEEE float audio stream (the first without a
        number), its chunks in order, as a (frames, channels) array: uint8 for
        8-bit PCM, int16, int32 for 24 and 32 bits (24-bit samples in the high
        bytes' value, sign extended), float32 or float64 for IEEE float."""
        s = self.stream("auds", stream)
        fmt = s.audio_format
        width = (fmt.bits_per_sample + 7) // 8
        types = {(WAVE_FORMAT_PCM, 1): np.uint8, (WAVE_FORMAT_PCM, 2): np.int16,
                 (WAVE_FORMAT_PCM, 3): None, (WAVE_FORMAT_PCM, 4): np.int32,
                 (WAVE_FORMAT_IEEE_FLOAT, 4): np.float32, (WAVE_FORMAT_IEEE_FLOAT, 8): np.float64}
        key = (fmt.format_tag, width)
        if key not in types or fmt.channels == 0 or fmt.block_align != width * fmt.channels:
            raise UnsupportedFormat(
                f"audio of format tag {fmt.format_tag}, {fmt.bits_per_sample} bits, "
                f"{fmt.channels} channels, blocks of {fmt.block_align} bytes is not decoded "
                "(PCM of 8, 16, 24 or 32 bits and IEEE float are)")
        data = b"".join(self._read_chunk(c) for c in self.chunks(s.number))
        frames = len(data) // fmt.block_align  # a cut-off sample frame at the end is left out
        raw = np.frombuffer(data, np.uint8, frames * fmt.block_align)
        if width == 3:  # three bytes, little-endian, signed
            b = raw.reshape(-1, 3).astype(np.int32)
            values = (b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)) << 8 >> 8
            return values.reshape(frames, fmt.channels)
        dtype = np.dtype(types[key]).newbyteorder("<")
        return raw.view(dtype).reshape(frames, fmt.channels).astype(types[key])

    # --- display chunks ----------------------------------------------------------

    def display_chunks(self) -> List[DisplayChunk]:
        """The DISP chunks at the form's top level, in file order."""
        found = []
        size = ctypes.c_int32()
        kind = ctypes.create_string_buffer(4)
        record = self._live()
        for n in range(0x10000):
            if self._lib.AVIGETDISPCHUNKINFO(record, n, ctypes.byref(size), kind) != AVI_READ_OK:
                break
            buffer = ctypes.create_string_buffer(max(size.value, 1))
            result = self._lib.AVIGETDISPCHUNK(record, n, buffer, max(size.value, 0))
            _check("AVIGETDISPCHUNK", result, AVI_READ_OK, f"display chunk {n} of {self.path}")
            found.append(DisplayChunk(int.from_bytes(kind.raw, "little"),
                                      buffer.raw[:max(size.value, 0)]))
        return found

    # --- in-place updates --------------------------------------------------------

    def update_main_header(self, header: MainHeader) -> None:
        """Overwrites the main header in place (opened with writable=True)."""
        data = header.to_bytes()
        result = self._lib.AVIUPDATEFILEHEADER(self._live(), data, len(data))
        _check("AVIUPDATEFILEHEADER", result, AVI_WRITE_OK, f"the main header of {self.path}")
        self.main_header = header

    def update_stream_header(self, stream: int, header: StreamHeader) -> None:
        """Overwrites a stream's header (stream from 0) in place, all 56 bytes."""
        data = header.to_bytes()
        result = self._lib.AVIUPDATESTREAMHEADER(self._live(), stream + 1, data, len(data))
        _check("AVIUPDATESTREAMHEADER", result, AVI_WRITE_OK, f"stream {stream} of {self.path}")
        self.streams[stream].header = header

    def update_stream_format(self, stream: int, data: bytes) -> None:
        """Overwrites the first bytes of a stream's format (stream from 0)."""
        data = bytes(data)
        result = self._lib.AVIUPDATESTREAMFORMAT(self._live(), stream + 1, data, len(data))
        _check("AVIUPDATESTREAMFORMAT", result, AVI_WRITE_OK, f"stream {stream} of {self.path}")
        old = self.streams[stream].format
        self.streams[stream].format = data + old[len(data):]


def open(path, writable: bool = False) -> Movie:  # noqa: A001 - the module's entry, as in io
    """Opens an AVI file for reading (and with writable=True for the in-place
    updates); use it in a with statement."""
    return Movie(path, writable)
