"""A new AVI file written through the library: its streams first, each with
its header and format, then the movie data, chunk by chunk or in records;
closing it writes the index (idx1).

Streams are numbered from 0 in the order they were added, as a reader of the
file numbers them; the module gives the library its own numbers (from 1).

Header fields left 0 are filled in when the file is closed, from what was
written (fill_headers=False keeps them as given): in the main header the
microseconds per frame, the total frames, the width and the height (the
first video stream's), the stream count and the suggested buffer size; in each
stream header the length (frames, or bytes / sample size) and the suggested
buffer size. The library writes the headers as they are when the file is
created, so the writer sets these through the in-place updates at the end.
"""

import ctypes
import os
from dataclasses import dataclass, replace
from typing import Optional

import numpy as np

from .errors import Error
from .frames import frame_bytes, palette_change
from .library import library
from .movie import (AVI_WRITE_OK, MMIO_CREATE, MMIO_READWRITE, MMIO_WRITE, file_name_bytes,
                    kind_value)
from .records import (AVIF_ISINTERLEAVED, BI_RGB, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM,
                      BitmapInfo, MainHeader, StreamHeader, WaveFormat)

__all__ = ["Writer", "create"]

_PALETTE_CHANGE = "pc"
_CHUNK_HEADER = 8


@dataclass
class _Stream:
    number: int  # the library's, from 1
    header: StreamHeader
    format: object  # BitmapInfo, WaveFormat or bytes
    frames: int = 0  # chunks other than palette changes
    bytes: int = 0
    largest: int = 0

    def default_kind(self) -> str:
        if isinstance(self.format, BitmapInfo):
            return "db" if self.format.compression == BI_RGB else "dc"
        if isinstance(self.format, WaveFormat):
            return "wb"
        raise ValueError("name the chunk kind of a stream of type " + repr(self.header.type))


def _check(function: str, result: int, what: str):
    if result != AVI_WRITE_OK:
        reason = "not in the state for it" if result == 1 else "failed"
        raise Error(f"{function} {reason} ({result}): {what}", function, result)


class Writer:
    """A new AVI file. A context manager: closed at the end, and removed
    again when the with block raised."""

    def __init__(self, path, main_header: Optional[MainHeader] = None, interleaved: bool = False,
                 fill_headers: bool = True):
        self._record = None
        self.path = os.fspath(path)
        self._lib = library()
        self._main = replace(main_header) if main_header else MainHeader()
        if interleaved:
            self._main.flags |= AVIF_ISINTERLEAVED
        self._fill = fill_headers
        self._streams = []
        self._largest_record = 0
        # The library sets AVIF_HASINDEX in this buffer, as in a host's.
        self._main_buffer = ctypes.create_string_buffer(self._main.to_bytes(), MainHeader.SIZE)
        record = self._lib.AVIOPEN(file_name_bytes(self.path), MMIO_CREATE | MMIO_WRITE,
                                   self._main_buffer, MainHeader.SIZE)
        if not record:
            raise Error(f"{self.path} cannot be created", "AVIOPEN", 0)
        self._record = record

    # --- streams -----------------------------------------------------------------

    def add_stream(self, header: StreamHeader, format) -> int:
        """Adds a stream with its header and its format (a BitmapInfo, a
        WaveFormat or bytes); returns its number, from 0. Every stream comes
        before the first movie data."""
        data = header.to_bytes()
        number = self._lib.AVICREATESTREAM(self._live(), data, len(data))
        if number == 0:
            raise Error(f"AVICREATESTREAM refused or failed: {self.path}", "AVICREATESTREAM", 0)
        fmt = format.to_bytes() if hasattr(format, "to_bytes") else bytes(format)
        _check("AVIWRITESTREAMFORMAT",
               self._lib.AVIWRITESTREAMFORMAT(self._record, fmt, len(fmt)), self.path)
        self._streams.append(_Stream(number, replace(header), format))
        return len(self._streams) - 1

    def add_video_stream(self, width: int, height: int, rate, bit_count: int = 24,
                         palette=None, top_down: bool = False) -> int:
        """Adds an uncompressed video stream of 8 or 24 bits; rate is frames a
        second, an int or a (numerator, denominator) pair; an 8-bit stream
        has a palette, an (entries, 3) RGB array of up to 256 colours."""
        numerator, denominator = rate if isinstance(rate, tuple) else (rate, 1)
        colors = np.zeros((0, 3), np.uint8)
        if bit_count == 8:
            colors = np.asarray(palette if palette is not None else np.zeros((256, 3)), np.uint8)
            colors = colors.reshape(-1, 3)
            if not 1 <= len(colors) <= 256:
                raise ValueError("a palette holds 1 to 256 colours")
        elif bit_count != 24:
            raise ValueError("video streams of 8 or 24 bits are written")
        info = BitmapInfo(width, -height if top_down else height, bit_count=bit_count,
                          clr_used=len(colors) if bit_count == 8 else 0, palette=colors)
        info.size_image = info.row_bytes * height
        header = StreamHeader("vids", "DIB ", scale=denominator, rate=numerator,
                              frame=(0, 0, width, height))
        return self.add_stream(header, info)

    def add_audio_stream(self, rate: int, channels: int = 1, bits: int = 16) -> int:
        """Adds a PCM audio stream of rate sample frames a second."""
        fmt = WaveFormat.pcm(rate, channels, bits)
        header = StreamHeader("auds", "\0\0\0\0", scale=fmt.block_align,
                              rate=fmt.avg_bytes_per_sec, sample_size=fmt.block_align)
        return self.add_stream(header, fmt)

    # --- movie data --------------------------------------------------------------

    def write(self, stream: int, data, kind: Optional[str] = None) -> None:
        """Writes one chunk of a stream (from 0): its data as bytes, of the
        kind given ("db", "wb", "pc"), or the stream's own."""
        s = self._streams[stream]
        kind = kind or s.default_kind()
        data = bytes(data)
        result = self._lib.AVIWRITETOSTREAM(self._live(), s.number, kind_value(kind), data,
                                            len(data))
        _check("AVIWRITETOSTREAM", result, f"stream {stream} of {self.path}")
        self._count(s, kind, len(data))

    def write_record(self, *parts) -> None:
        """Writes the chunks of one or two streams that belong together:
        parts of (stream, data) or (stream, data, kind). In an interleaved
        file (interleaved=True) they form one record ("rec " list)."""
        if not 1 <= len(parts) <= 2:
            raise ValueError("a record holds the chunks of one or two streams")
        args = []
        for part in parts + ((None, b""),) * (2 - len(parts)):
            stream, data = part[0], bytes(part[1])
            if stream is None:
                args += [0, 0, None, 0]
                continue
            s = self._streams[stream]
            kind = part[2] if len(part) > 2 else s.default_kind()
            args += [s.number, kind_value(kind), data, len(data)]
        result = self._lib.AVIWRITERECORD(self._live(), *args)
        _check("AVIWRITERECORD", result, self.path)
        size = 0
        for part in parts:
            s = self._streams[part[0]]
            length = len(bytes(part[1]))
            self._count(s, part[2] if len(part) > 2 else s.default_kind(), length)
            size += (_CHUNK_HEADER + length + (length & 1)) if length else 0
        self._largest_record = max(self._largest_record, size + 12)

    def write_frame(self, stream: int, frame) -> None:
        """Writes a frame of a video stream made by add_video_stream: an
        (height, width, 3) RGB array for 24 bits, (height, width) indices for 8."""
        info = self._streams[stream].format
        self.write(stream, frame_bytes(frame, info.bit_count, info.top_down))

    def write_palette_change(self, stream: int, first: int, colors) -> None:
        """Writes a palette change: colours from entry first on, for the frames after it."""
        self.write(stream, palette_change(first, colors), _PALETTE_CHANGE)

    def write_audio(self, stream: int, samples) -> None:
        """Writes samples of a PCM stream: an array of (frames, channels), or of
        frames for one channel, converted to the stream's sample width."""
        fmt = self._streams[stream].format
        self.write(stream, _sample_bytes(np.asarray(samples), fmt))

    def _count(self, s: _Stream, kind: str, length: int) -> None:
        if kind != _PALETTE_CHANGE:
            s.frames += 1
            s.bytes += length
        s.largest = max(s.largest, length)

    # --- closing ------------------------------------------------------------------

    def _live(self):
        if not self._record:
            raise ValueError("the writer is closed")
        return self._record

    def close(self) -> None:
        """Closes the file: writes the index and settles its sizes, then fills
        in the header fields left 0."""
        if not self._record:
            return
        record, self._record = self._record, None
        result = self._lib.AVICLOSE(record)
        _check("AVICLOSE", result, f"{self.path} could not be finished")
        if self._fill:
            self._fill_headers()

    def _fill_headers(self) -> None:
        main = MainHeader.from_bytes(self._main_buffer.raw)
        videos = [s for s in self._streams if isinstance(s.format, BitmapInfo)]
        new_main = replace(main)
        if not main.micro_sec_per_frame and videos and videos[0].header.rate:
            video = videos[0].header
            new_main.micro_sec_per_frame = round(1000000 * video.scale / video.rate)
        if not main.total_frames and videos:
            new_main.total_frames = videos[0].frames
        if not main.streams:
            new_main.streams = len(self._streams)
        if not main.suggested_buffer_size:
            largest = max([s.largest + _CHUNK_HEADER for s in self._streams] +
                          [self._largest_record])
            new_main.suggested_buffer_size = largest
        if not main.width and not main.height and videos:
            new_main.width, new_main.height = videos[0].format.width, videos[0].format.rows
        updates = []
        for index, s in enumerate(self._streams):
            header = replace(s.header)
            if not header.length:
                header.length = s.bytes // header.sample_size if header.sample_size else s.frames
            if not header.suggested_buffer_size:
                header.suggested_buffer_size = s.largest
            if header != s.header:
                updates.append((index, header))
        if new_main == main and not updates:
            return
        lib = self._lib
        buffer = ctypes.create_string_buffer(MainHeader.SIZE)
        record = lib.AVIOPEN(file_name_bytes(self.path), MMIO_READWRITE, buffer, MainHeader.SIZE)
        if not record:
            raise Error(f"{self.path} cannot be opened to fill in its headers", "AVIOPEN", 0)
        try:
            data = new_main.to_bytes()
            _check("AVIUPDATEFILEHEADER", lib.AVIUPDATEFILEHEADER(record, data, len(data)),
                   self.path)
            for index, header in updates:
                data = header.to_bytes()
                _check("AVIUPDATESTREAMHEADER",
                       lib.AVIUPDATESTREAMHEADER(record, index + 1, data, len(data)), self.path)
        finally:
            lib.AVICLOSE(record)

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        if kind is None:
            self.close()
            return
        try:
            self.close()
        except Error:
            pass
        try:
            os.remove(self.path)
        except OSError:
            pass

    def __del__(self):
        if getattr(self, "_record", None):
            self._lib.AVICLOSE(self._record)


def _sample_bytes(samples: np.ndarray, fmt: WaveFormat) -> bytes:
    width = (fmt.bits_per_sample + 7) // 8
    if fmt.format_tag == WAVE_FORMAT_PCM and width in (1, 2, 4):
        dtype = {1: "u1", 2: "<i2", 4: "<i4"}[width]
    elif fmt.format_tag == WAVE_FORMAT_PCM and width == 3:
        values = samples.astype(np.int32).reshape(-1)
        b = np.empty((len(values), 3), np.uint8)
        b[:, 0], b[:, 1], b[:, 2] = values & 0xFF, (values >> 8) & 0xFF, (values >> 16) & 0xFF
        return b.tobytes()
    elif fmt.format_tag == WAVE_FORMAT_IEEE_FLOAT and width in (4, 8):
        dtype = {4: "<f4", 8: "<f8"}[width]
    else:
        raise ValueError(f"samples of format tag {fmt.format_tag}, {fmt.bits_per_sample} bits "
                         "are not written")
    if samples.ndim == 2 and samples.shape[1] != fmt.channels:
        raise ValueError(f"samples of {samples.shape[1]} channels for a stream of {fmt.channels}")
    return samples.astype(dtype).tobytes()


def create(path, main_header: Optional[MainHeader] = None, interleaved: bool = False,
           fill_headers: bool = True) -> Writer:
    """Creates a new AVI file for writing; use it in a with statement."""
    return Writer(path, main_header, interleaved, fill_headers)
