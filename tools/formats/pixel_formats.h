// Rows of uncompressed frames brought to the two depths the tool writes:
// 24-bit BGR rows, or 8-bit rows of colour-table indices (palette or grey).
//
//   layout   stored pixel (little-endian)            written as
//   kPal1    1 bit, the leftmost pixel highest        8-bit, the stream's table
//   kPal4    4 bits, the leftmost pixel highest       8-bit, the stream's table
//   kPal8    1 byte: a colour-table index            8-bit, the stream's table
//   kGrey8   1 byte: a grey level                    8-bit, a grey table
//   kBgr24   3 bytes: blue, green, red               24-bit
//   kRgb24   3 bytes: red, green, blue               24-bit
//   kRgb555  16 bits: x rrrrr ggggg bbbbb            24-bit
//   kRgb565  16 bits: rrrrr gggggg bbbbbb            24-bit
//   kBgrx32  4 bytes: blue, green, red, unused       24-bit
//
// 5 and 6-bit fields widen to 8 bits by repeating their top bits
// (v << 3 | v >> 2, v << 2 | v >> 4), so that 31 becomes 255.
#pragma once

#include <cstdint>

#include "support/bytes.h"

namespace zebavi::tool {

enum class PixelLayout { kPal1, kPal4, kPal8, kGrey8, kBgr24, kRgb24, kRgb555, kRgb565, kBgrx32 };

// Bits of one stored pixel.
[[nodiscard]] unsigned StoredBits(PixelLayout layout) noexcept;
// 8 or 24: the depth the layout is written with.
[[nodiscard]] std::uint16_t WrittenBits(PixelLayout layout) noexcept;

// Converts one row of `width` stored pixels at src into dst (width bytes for
// 8-bit layouts, width x 3 for the others). Chosen once per frame format.
using RowConverter = void (*)(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst);
[[nodiscard]] RowConverter RowConverterFor(PixelLayout layout) noexcept;

// A 256-entry colour table (blue, green, red, 0) of the grey levels 0 to 255.
[[nodiscard]] Bytes GreyColorTable();

} // namespace zebavi::tool
