// BITMAPINFOHEADER (the library's, platform/base/bitmap_format.h) decoded
// from and encoded to its 40 little-endian bytes field by field, for BMP
// files and the video formats of AVI streams:
//
//   offset  size  field
//        0     4  biSize: where the colour table (RGBQUAD entries) starts
//        4     4  biWidth (signed)
//        8     4  biHeight (signed; < 0: rows stored top-down)
//       12     2  biPlanes
//       14     2  biBitCount
//       16     4  biCompression: BI_RGB (0), BI_RLE8 (1), BI_RLE4 (2), or a FourCC
//       20     4  biSizeImage
//       24     8  biXPelsPerMeter, biYPelsPerMeter
//       32     4  biClrUsed
//       36     4  biClrImportant
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/bitmap_format.h"
#include "support/bytes.h"

namespace zebavi::tool {

inline constexpr std::uint32_t kBitmapInfoHeaderSize = 40;

// False when the bytes are too short for the header or biSize claims less
// than its 40 bytes; header is then left as it was.
[[nodiscard]] bool DecodeBitmapInfoHeader(const std::uint8_t* bytes, std::size_t size,
                                          BITMAPINFOHEADER* header);
void AppendBitmapInfoHeader(Bytes& out, const BITMAPINFOHEADER& header);

// The header of an uncompressed bottom-up bitmap, 40 bytes long, with a
// 256-entry colour table for 8 bits and none for 24; resolution 0.
[[nodiscard]] BITMAPINFOHEADER BottomUpHeader(std::int32_t width, std::int32_t height,
                                              std::uint16_t bitCount,
                                              std::uint32_t sizeImage) noexcept;

// Number of colour-table entries a header implies: biClrUsed, or
// 2^biBitCount for 8 bits and fewer, else 0.
[[nodiscard]] std::uint32_t BitmapColorCount(const BITMAPINFOHEADER& header) noexcept;

} // namespace zebavi::tool
