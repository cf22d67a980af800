// Packed device-independent bitmaps: one global block holding the header, the
// colour table and the pixel rows.
//
//   offset                        content
//   0                             BITMAPINFOHEADER (40 bytes)
//   biSize                        colour table, DibColorTableSize bytes of RGBQUAD
//   biSize + colour-table size    pixel rows, bottom row of the image first
//
// The header and colour-table records, and the colour-table size rule, are
// those of platform/base/bitmap_format.h.
//
// Rows are (biWidth x biBitCount + 31) / 32 x 4 bytes, worked out in 16-bit
// arithmetic from the low 16 bits of biWidth, so the toolkit handles rows of
// at most 65504 bits (8188 pixels at 8 bits). Image row y (0 = top) starts
// (biHeight - 1 - y) x row length bytes into the pixel rows; offsets into the
// pixel rows are 32-bit.
#pragma once

#include <cstdint>

#include "platform/base/bitmap_format.h"
#include "platform/base/global_memory.h"

namespace zebavi {

// Widest row the 16-bit row arithmetic covers, in bits.
inline constexpr std::uint32_t kDibMaxRowBits = 65504;

// Row length in bytes, in 16-bit unsigned arithmetic from the low 16 bits of
// biWidth (meaningful for rows of at most kDibMaxRowBits bits).
[[nodiscard]] std::uint16_t DibRowLength(const BITMAPINFOHEADER* header) noexcept;

// Offset of the pixel rows from the start of the block: biSize + colour table.
[[nodiscard]] std::uint32_t DibPixelOffset(const BITMAPINFOHEADER* header) noexcept;

// Offset of image row y (0 = top) from the start of the pixel rows:
// (biHeight - 1 - y) x row length, in 32 bits.
[[nodiscard]] std::int32_t DibRowOffset(const BITMAPINFOHEADER* header, std::int32_t y) noexcept;

// Stores the low 16 bits of biWidth in widthHeight[0] and of biHeight in
// widthHeight[1]. Writes nothing for handle 0 or a block too small to hold a
// header.
void DibGetSize(HGLOBAL dib, std::int16_t* widthHeight) noexcept;

// biBitCount; 0 for handle 0 or a block too small to hold a header.
[[nodiscard]] std::uint16_t DibGetBitCount(HGLOBAL dib) noexcept;

// Where the pixels of a checked packed bitmap lie.
struct DibLayout {
    std::uint32_t pixelOffset; // from the start of the block
    std::uint16_t rowLength;
    std::int16_t width;  // low 16 bits of biWidth
    std::int16_t height; // low 16 bits of biHeight
    std::uint16_t bitCount;
};

// True when the block of blockSize bytes holds a whole header, biWidth and
// biHeight are not negative, a row needs at most kDibMaxRowBits bits, and the
// colour table and all biHeight rows lie inside the block; then fills layout.
// Routines call it before they touch a pixel, so a header that claims more
// than its block holds is refused rather than read past.
[[nodiscard]] bool DibCheckLayout(const void* block, std::uint32_t blockSize,
                                  DibLayout* layout) noexcept;

} // namespace zebavi
