// GDI objects: palettes and device bitmaps named by checked handles.
//
// Each kind lives in its own handle table (kind tags kKindPalette and
// kKindBitmap), so a palette handle given where a bitmap is expected, a freed
// handle or 0 is simply not found: every routine then gives its failure
// result. HGDIOBJ names either kind; GetObject and DeleteObject tell them apart
// by the handle's kind tag.
//
// Device format. A device bitmap holds its pixels as CreateBitmap received
// them: one plane of 1, 4, 8 or 24 bits per pixel, rows top row first, each
// row padded to an even number of bytes (bmWidthBytes). Pixels of 1, 4 and 8
// bits are indices into the palette realised in the device context when the
// bitmap is converted; 24-bit pixels are three bytes blue, green, red. Within
// a byte the leftmost pixel takes the most significant bits.
//
// BITMAP record as GetObject writes it (14 bytes, little-endian, packed):
//
//   offset  size  field
//        0     2  bmType        always 0
//        2     2  bmWidth       pixels per row
//        4     2  bmHeight      rows
//        6     2  bmWidthBytes  bytes per row (even)
//        8     1  bmPlanes      1
//        9     1  bmBitsPixel   1, 4, 8 or 24
//       10     4  bmBits        always 0: the pixels are not addressable by hosts
#pragma once

#include <cstdint>

#include "platform/base/handle.h"

namespace zebavi {

using HGDIOBJ = platform::Handle;
using HPALETTE = platform::Handle;
using HBITMAP = platform::Handle;

#pragma pack(push, 1)
struct BITMAP {
    std::int16_t bmType;
    std::int16_t bmWidth;
    std::int16_t bmHeight;
    std::int16_t bmWidthBytes;
    std::uint8_t bmPlanes;
    std::uint8_t bmBitsPixel;
    std::uint32_t bmBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAP) == 14);

// Stock objects that GetStockObject knows.
inline constexpr int DEFAULT_PALETTE = 15;

// The stock object, or 0 for an index that names none. The default palette
// holds the 20 static colours; it lives as long as the process, and
// DeleteObject on it reports success and keeps it.
[[nodiscard]] HGDIOBJ GetStockObject(int index) noexcept;

// Copies the object's description into buffer and returns the bytes written:
//   palette: 2 bytes, the entry count as a 16-bit value (needs size >= 2);
//   bitmap:  the 14-byte BITMAP record above (needs size >= 14).
// A null buffer gives the size that would be written. 0, with nothing
// written, for an invalid handle or a buffer too small.
int GetObject(HGDIOBJ object, int size, void* buffer) noexcept;

// Frees a palette or a device bitmap. 1 on success, 0 for an invalid handle.
int DeleteObject(HGDIOBJ object) noexcept;

// A new device bitmap of width x height pixels (each 1 to 32767), one plane of
// 1, 4, 8 or 24 bits, with a row length of at most 32766 bytes. bits holds the
// rows in the device format above (height x bmWidthBytes bytes), or is null
// for a bitmap whose bytes are all 0. 0 when the arguments are outside these
// limits or no memory can be had.
[[nodiscard]] HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                                   const void* bits) noexcept;

} // namespace zebavi
