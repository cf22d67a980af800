// Run-length encoded BMP pixels (BI_RLE8 = 1, BI_RLE4 = 2), as ImageMagick
// writes palette bitmaps by default. The data is a sequence of byte pairs:
//
//   n > 0, v      n pixels of v (RLE4: the two nibbles of v by turns)
//   0, 0          end of the row
//   0, 1          end of the bitmap
//   0, 2, dx, dy  move right dx and up dy rows
//   0, n >= 3     n literal pixels follow (RLE4: two per byte), padded to an
//                 even number of bytes
//
// Rows run bottom-up; pixels the data never reaches stay 0.
#pragma once

#include <cstdint>

namespace zebavi::tool {

// Decodes into rows of one byte per pixel (rowLength bytes apart, bottom row
// first). Runs that pass the row's end or the bitmap's top are cut there.
// False when the data ends before the end-of-bitmap mark and leaves no row
// complete, or holds a literal run past its end.
[[nodiscard]] bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, bool rle4,
                                std::int32_t width, std::int32_t height, std::uint32_t rowLength,
                                std::uint8_t* rows);

} // namespace zebavi::tool
