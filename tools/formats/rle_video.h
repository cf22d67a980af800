// Run-length encoded pixels (BI_RLE8 = 1, BI_RLE4 = 2): the pixels of RLE
// BMP files, and the key and delta frames of RLE AVI streams, decoded by one
// decoder; and an RLE8 encoder for key and delta frames. The data is a
// sequence of byte pairs:
//
//   n > 0, v      n pixels of v (RLE4: the two nibbles of v by turns)
//   0, 0          end of the row: on to the start of the next row up
//   0, 1          end of the bitmap
//   0, 2, dx, dy  move right dx and up dy rows
//   0, n >= 3     n literal pixels follow (RLE4: two per byte), padded to an
//                 even number of bytes
//
// Rows run bottom-up. Pixels the data does not reach keep what the rows held:
// zero for a BMP file, the previous frame's pixels for a delta frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/bytes.h"

namespace zebavi::tool {

struct RleDecoded {
    bool damaged = false;      // a literal run or a move runs past the end of the data
    bool endMark = false;      // the end-of-bitmap pair, or the rows' top, was reached
    bool pastFirstRow = false; // the data ended (no end mark) above the bottom row
};

// Decodes into rows of one byte per pixel (rowLength >= width bytes apart,
// bottom row first). Runs are cut at the row's end and the bitmap's top;
// nothing outside width x height is written.
[[nodiscard]] RleDecoded DecodeRle(const std::uint8_t* data, std::size_t size, bool rle4,
                                   std::int32_t width, std::int32_t height, std::uint32_t rowLength,
                                   std::uint8_t* rows);

// True when the data sets every pixel of the width x height rows, whatever
// they held before: no move, every row filled to its end before it is ended,
// every row reached, no literal run past the end of the data. A delta frame
// that redraws everything is such a frame too; it is then a key frame,
// whatever the index's flags say.
[[nodiscard]] bool RleSetsEveryPixel(const std::uint8_t* data, std::size_t size, bool rle4,
                                     std::int32_t width, std::int32_t height) noexcept;

// The largest output of EncodeRle8 for a frame: per row its width, a 2-byte
// header per 254 pixels, a fill byte and a 2-byte end of row, that is
// height x (width + 2 ceil(width / 254) + 3) bytes.
[[nodiscard]] std::uint64_t Rle8WorstCase(std::int32_t width, std::int32_t height) noexcept;

// Encodes rows of one byte per pixel (rowLength bytes apart, bottom row
// first) as BI_RLE8, appending to out; true when it wrote a key frame. With
// previous (the frame before, in the same layout) it writes a delta frame
// that moves over unchanged pixels, unless that is larger than the key
// frame; without, a key frame. Each row's encoding is never longer than its
// pixels as literal runs, so a key frame stays within Rle8WorstCase, and a
// delta frame within its key frame. Codes that would be exactly as long as
// the uncompressed frame (height x rowLength) get an end of row more, so
// that no reader takes them for the uncompressed frame; that still stays
// within the bound.
[[nodiscard]] bool EncodeRle8(const std::uint8_t* rows, const std::uint8_t* previous,
                              std::int32_t width, std::int32_t height, std::uint32_t rowLength,
                              Bytes* out);

} // namespace zebavi::tool
