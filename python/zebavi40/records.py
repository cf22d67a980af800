"""The header records of an AVI file as Python objects with named fields.

Every record is little-endian; to_bytes and from_bytes convert a record to
and from the bytes of its chunk. Four-character codes are str of 4
characters (one byte each, "vids", "DIB "); a code of zero bytes reads as
"\\0\\0\\0\\0".

  MainHeader (avih, 56 bytes)      StreamHeader (strh, 56 bytes)
    0  micro_sec_per_frame           0  type (fccType)        28  start
    4  max_bytes_per_sec             4  handler (fccHandler)  32  length
    8  padding_granularity           8  flags                 36  suggested_buffer_size
   12  flags                        12  priority (16 bits)    40  quality
   16  total_frames                 14  language (16 bits)    44  sample_size
   20  initial_frames               16  initial_frames        48  frame: left, top,
   24  streams                      20  scale                     right, bottom
   28  suggested_buffer_size        24  rate                      (16 bits each)
   32  width, 36 height, 40 reserved[4]

  BitmapInfo (a video stream's strf)    WaveFormat (an audio stream's strf)
    0  header_size (biSize, 40)            0  format_tag (16 bits)
    4  width, 8 height (signed:            2  channels (16 bits)
       negative for top-down rows)         4  samples_per_sec
   12  planes, 14 bit_count (16 bits)      8  avg_bytes_per_sec
   16  compression, 20 size_image         12  block_align (16 bits)
   24  x_pels_per_meter, 28 y_...         14  bits_per_sample (16 bits)
   32  clr_used, 36 clr_important         16  cbSize, then cbSize bytes (extra)
   header_size: the colour table, 4 bytes an entry: blue, green, red, 0
"""

import struct
from dataclasses import dataclass, field, fields
from typing import Optional, Tuple

import numpy as np

__all__ = [
    "AVIF_HASINDEX", "AVIF_MUSTUSEINDEX", "AVIF_ISINTERLEAVED", "AVIF_WASCAPTUREFILE",
    "AVIF_COPYRIGHTED", "AVIIF_LIST", "AVIIF_KEYFRAME", "BI_RGB", "WAVE_FORMAT_PCM",
    "WAVE_FORMAT_IEEE_FLOAT", "MainHeader", "StreamHeader", "BitmapInfo", "WaveFormat",
    "fourcc", "fourcc_text",
]

# The flags of zebavi40.h.
AVIF_HASINDEX = 0x00000010
AVIF_MUSTUSEINDEX = 0x00000020
AVIF_ISINTERLEAVED = 0x00000100
AVIF_WASCAPTUREFILE = 0x00010000
AVIF_COPYRIGHTED = 0x00020000
AVIIF_LIST = 0x00000001
AVIIF_KEYFRAME = 0x00000010

BI_RGB = 0
WAVE_FORMAT_PCM = 1
WAVE_FORMAT_IEEE_FLOAT = 3


def fourcc(text: str) -> int:
    """The 32-bit value of a four-character code: its first character in the low byte."""
    data = text.encode("latin-1")
    if len(data) != 4:
        raise ValueError(f"a four-character code has 4 characters, not {text!r}")
    return int.from_bytes(data, "little")


def fourcc_text(value: int) -> str:
    """The four characters of a 32-bit code."""
    return value.to_bytes(4, "little").decode("latin-1")


def _need(data, size, what):
    if len(data) < size:
        raise ValueError(f"{what} takes {size} bytes, not {len(data)}")


@dataclass
class MainHeader:
    """The main header (avih)."""
    micro_sec_per_frame: int = 0
    max_bytes_per_sec: int = 0
    padding_granularity: int = 0
    flags: int = 0
    total_frames: int = 0
    initial_frames: int = 0
    streams: int = 0
    suggested_buffer_size: int = 0
    width: int = 0
    height: int = 0
    reserved: Tuple[int, int, int, int] = (0, 0, 0, 0)

    SIZE = 56
    _FORMAT = struct.Struct("<14I")

    def to_bytes(self) -> bytes:
        values = [getattr(self, f.name) for f in fields(self) if f.name != "reserved"]
        return self._FORMAT.pack(*values, *self.reserved)

    @classmethod
    def from_bytes(cls, data) -> "MainHeader":
        _need(data, cls.SIZE, "a main header")
        values = cls._FORMAT.unpack_from(data)
        return cls(*values[:10], reserved=tuple(values[10:]))


@dataclass
class StreamHeader:
    """A stream header (strh). The library returns the first 48 bytes of a
    stream header it reads, so frame (rcFrame) is None there."""
    type: str = "vids"
    handler: str = "\0\0\0\0"
    flags: int = 0
    priority: int = 0
    language: int = 0
    initial_frames: int = 0
    scale: int = 1
    rate: int = 0
    start: int = 0
    length: int = 0
    suggested_buffer_size: int = 0
    quality: int = 0xFFFFFFFF  # -1: the default quality
    sample_size: int = 0
    frame: Optional[Tuple[int, int, int, int]] = (0, 0, 0, 0)

    SIZE = 56
    READ_SIZE = 48
    _FORMAT = struct.Struct("<IIIHHIIIIIIII")
    _FRAME = struct.Struct("<4h")

    @property
    def frame_rate(self) -> float:
        """rate / scale: frames (or samples) per second; 0 without a scale."""
        return self.rate / self.scale if self.scale else 0.0

    def to_bytes(self) -> bytes:
        head = self._FORMAT.pack(fourcc(self.type), fourcc(self.handler), self.flags,
                                 self.priority, self.language, self.initial_frames, self.scale,
                                 self.rate, self.start, self.length, self.suggested_buffer_size,
                                 self.quality, self.sample_size)
        return head + self._FRAME.pack(*(self.frame or (0, 0, 0, 0)))

    @classmethod
    def from_bytes(cls, data) -> "StreamHeader":
        _need(data, cls.READ_SIZE, "a stream header")
        v = cls._FORMAT.unpack_from(data)
        frame = cls._FRAME.unpack_from(data, 48) if len(data) >= cls.SIZE else None
        return cls(fourcc_text(v[0]), fourcc_text(v[1]), *v[2:], frame=frame)


@dataclass
class BitmapInfo:
    """A video stream's format: BITMAPINFOHEADER and its colour table, whose
    colours are palette, an (entries, 3) uint8 array of red, green, blue."""
    width: int = 0
    height: int = 0
    planes: int = 1
    bit_count: int = 24
    compression: int = BI_RGB
    size_image: int = 0
    x_pels_per_meter: int = 0
    y_pels_per_meter: int = 0
    clr_used: int = 0
    clr_important: int = 0
    header_size: int = 40
    palette: np.ndarray = field(default_factory=lambda: np.zeros((0, 3), np.uint8))

    _FORMAT = struct.Struct("<IiiHHIIiiII")

    @property
    def top_down(self) -> bool:
        """True when the rows are stored top row first (a negative height)."""
        return self.height < 0

    @property
    def rows(self) -> int:
        return abs(self.height)

    @property
    def row_bytes(self) -> int:
        """Bytes per stored row of uncompressed pixels: a multiple of 4."""
        return (self.width * self.bit_count + 31) // 32 * 4

    def table_entries(self) -> int:
        """Entries the colour table holds: clr_used, or 2 ** bit_count up to 8 bits."""
        if self.clr_used:
            return self.clr_used
        return 1 << self.bit_count if self.bit_count <= 8 else 0

    def to_bytes(self) -> bytes:
        head = self._FORMAT.pack(self.header_size, self.width, self.height, self.planes,
                                 self.bit_count, self.compression, self.size_image,
                                 self.x_pels_per_meter, self.y_pels_per_meter, self.clr_used,
                                 self.clr_important)
        head += bytes(max(0, self.header_size - len(head)))
        colors = np.asarray(self.palette, np.uint8).reshape(-1, 3)
        table = np.zeros((len(colors), 4), np.uint8)
        table[:, 0], table[:, 1], table[:, 2] = colors[:, 2], colors[:, 1], colors[:, 0]
        return head + table.tobytes()

    @classmethod
    def from_bytes(cls, data) -> "BitmapInfo":
        _need(data, cls._FORMAT.size, "a BITMAPINFOHEADER")
        v = cls._FORMAT.unpack_from(data)
        info = cls(*v[1:], header_size=v[0])
        # The colour table as far as the format holds it.
        start = min(info.header_size, len(data))
        count = min(info.table_entries(), 256, (len(data) - start) // 4)
        table = np.frombuffer(bytes(data[start:start + 4 * count]), np.uint8).reshape(-1, 4)
        info.palette = table[:, 2::-1].copy()
        return info


@dataclass
class WaveFormat:
    """An audio stream's format: WAVEFORMATEX. extra is None for a record of
    16 bytes (PCMWAVEFORMAT, no cbSize), else the cbSize bytes after it."""
    format_tag: int = WAVE_FORMAT_PCM
    channels: int = 1
    samples_per_sec: int = 0
    avg_bytes_per_sec: int = 0
    block_align: int = 0
    bits_per_sample: int = 16
    extra: Optional[bytes] = None

    _FORMAT = struct.Struct("<HHIIHH")

    @classmethod
    def pcm(cls, rate: int, channels: int = 1, bits: int = 16) -> "WaveFormat":
        """The format of PCM samples."""
        block = channels * ((bits + 7) // 8)
        return cls(WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits)

    def to_bytes(self) -> bytes:
        head = self._FORMAT.pack(self.format_tag, self.channels, self.samples_per_sec,
                                 self.avg_bytes_per_sec, self.block_align, self.bits_per_sample)
        if self.extra is None:
            return head
        return head + struct.pack("<H", len(self.extra)) + bytes(self.extra)

    @classmethod
    def from_bytes(cls, data) -> "WaveFormat":
        _need(data, 14, "a WAVEFORMAT")
        if len(data) < 16:  # WAVEFORMAT: no bits per sample
            data = bytes(data) + bytes(16 - len(data))
        v = cls._FORMAT.unpack_from(data)
        extra = None
        if len(data) >= 18:
            (size,) = struct.unpack_from("<H", data, 16)
            extra = bytes(data[18:18 + size])
        return cls(*v, extra=extra)
