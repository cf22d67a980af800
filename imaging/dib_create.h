// New packed bitmaps: an 8-bit one with room for 236 colours, or a block
// sized for any header.
#pragma once

#include <cstdint>

#include "imaging/dib.h"

namespace zebavi {

// Colour-table entries of the bitmaps DibCreate makes.
inline constexpr std::uint32_t kDibCreateColors = 236;

// A new 8-bit packed bitmap (header: biSize 40, the width and height, 1 plane,
// BI_RGB, biClrUsed 236, every other field 0) whose colour table and pixels are
// all 0. 0 when the block cannot be had or the width exceeds 8188 pixels,
// the widest row the 16-bit row arithmetic covers.
[[nodiscard]] HGLOBAL DibCreate(std::uint16_t width, std::uint16_t height) noexcept;

// A new block of 40 + colour table + row length x biHeight bytes whose first
// 40 bytes are the header with biSize 40; the rest is 0, so a bitmap written
// out before its colour table and pixels are set never carries stale memory. The colour
// table is biClrUsed entries, or 2 to the power of the bit count up to 8 bits
// (none above). 0 when the block cannot be had, when a row would need more
// than 65504 bits (beyond the 16-bit row arithmetic), for a negative biWidth
// or biHeight, or when the size does not fit 32 bits.
[[nodiscard]] HGLOBAL DibAllocate(BITMAPINFOHEADER header) noexcept;

} // namespace zebavi
