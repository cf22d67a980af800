"""Video frames and palette changes as NumPy arrays, and back to chunk bytes.

Uncompressed frames (BI_RGB) of 8, 24 or 32 bits: rows of width x bits,
each padded to a multiple of 4 bytes, bottom row first unless the format's
height is negative. 8-bit pixels are indices into the colour table, 24-bit
ones blue, green, red, 32-bit ones blue, green, red and a byte unused.

A palette change ("xxpc" chunk) replaces entries of the colour table for the
frames after it:

  offset  size  field
       0     1  first entry replaced
       1     1  entries replaced (0: 256)
       2     2  flags
       4    4n  the new entries: red, green, blue, flags

Entries past 256, or past the end of the chunk, are left as they were.
"""

import numpy as np

from .errors import Error, UnsupportedFormat
from .records import BI_RGB, BitmapInfo

__all__ = ["FrameDecoder", "frame_bytes", "palette_change", "apply_palette_change"]

_READABLE_BITS = (8, 24, 32)


def apply_palette_change(palette: np.ndarray, change) -> None:
    """Applies a palette change's entries to palette, a (256, 3) uint8 array."""
    if len(change) < 4:
        return
    first = change[0]
    count = change[1] or 256
    count = min(count, 256 - first, (len(change) - 4) // 4)
    if count <= 0:
        return
    entries = np.frombuffer(bytes(change[4:4 + 4 * count]), np.uint8).reshape(count, 4)
    palette[first:first + count] = entries[:, :3]


def palette_change(first: int, colors) -> bytes:
    """The bytes of a palette change: colors, an (n, 3) array of red, green,
    blue, replacing entries first .. first + n - 1 (n from 1 to 256)."""
    colors = np.asarray(colors, np.uint8).reshape(-1, 3)
    count = len(colors)
    if not 1 <= count <= 256 or not 0 <= first <= 256 - count:
        raise ValueError(f"entries {first} to {first + count - 1} are not in a colour table")
    entries = np.zeros((count, 4), np.uint8)
    entries[:, :3] = colors
    return bytes([first, count % 256, 0, 0]) + entries.tobytes()


def frame_bytes(frame, bit_count: int = 24, top_down: bool = False) -> bytes:
    """A frame's chunk bytes: frame is an (height, width, 3) uint8 RGB array
    for 24 bits, or an (height, width) array of colour-table indices for 8."""
    frame = np.asarray(frame)
    if bit_count == 24:
        if frame.ndim != 3 or frame.shape[2] != 3:
            raise ValueError("a 24-bit frame is a height x width x 3 array")
        pixels = frame[:, :, ::-1].astype(np.uint8, copy=False)  # blue, green, red
    elif bit_count == 8:
        if frame.ndim != 2:
            raise ValueError("an 8-bit frame is a height x width array of indices")
        pixels = frame.astype(np.uint8, copy=False)
    else:
        raise ValueError(f"frames of {bit_count} bits are not written")
    height, width = frame.shape[:2]
    rows = pixels.reshape(height, -1)
    padded = np.zeros((height, (width * bit_count + 31) // 32 * 4), np.uint8)
    padded[:, :rows.shape[1]] = rows
    return (padded if top_down else padded[::-1]).tobytes()


class FrameDecoder:
    """The picture of one video stream, chunk after chunk: each frame decoded
    onto it, each palette change applied to its colour table."""

    def __init__(self, info: BitmapInfo):
        if info.compression != BI_RGB or info.bit_count not in _READABLE_BITS:
            raise UnsupportedFormat(
                f"frames of {info.bit_count} bits, compression {info.compression}, are not "
                "decoded (uncompressed 8, 24 and 32-bit frames are)")
        if info.width <= 0 or info.height == 0:
            raise Error(f"a frame size of {info.width} x {info.height}")
        self.info = info
        self.palette = np.zeros((256, 3), np.uint8)
        self.palette[:len(info.palette)] = info.palette[:256]
        shape = (info.rows, info.width) if info.bit_count == 8 else (info.rows, info.width, 3)
        self._picture = np.zeros(shape, np.uint8)  # indices (8 bits) or RGB
        self._frame_size = info.row_bytes * info.rows

    def apply_palette_change(self, change) -> None:
        apply_palette_change(self.palette, change)

    def decode(self, chunk) -> None:
        """Decodes one frame chunk onto the picture; an empty chunk is a dropped
        frame, which leaves the picture as it was."""
        if len(chunk) == 0:
            return
        if len(chunk) < self._frame_size:
            raise Error(f"a frame chunk of {len(chunk)} bytes, not the {self._frame_size} of a "
                        f"{self.info.width} x {self.info.rows} frame of {self.info.bit_count} bits")
        info = self.info
        stored = np.frombuffer(chunk, np.uint8, self._frame_size).reshape(info.rows, -1)
        rows = stored if info.top_down else stored[::-1]
        if info.bit_count == 8:
            self._picture[...] = rows[:, :info.width]
        else:
            step = info.bit_count // 8
            pixels = rows[:, :info.width * step].reshape(info.rows, info.width, step)
            self._picture[...] = pixels[:, :, 2::-1]  # red, green, blue

    def rgb(self) -> np.ndarray:
        """The picture as a new (height, width, 3) uint8 RGB array, rows upright."""
        if self.info.bit_count == 8:
            return self.palette[self._picture]
        return self._picture.copy()
