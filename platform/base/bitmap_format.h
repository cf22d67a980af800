// The packed-bitmap format: the header and colour-table records that a
// device-independent bitmap begins with, and the rule that sizes its colour
// table. Both the display services and the imaging toolkit read these, so
// they live below both.
//
//   BITMAPINFOHEADER  offset  size
//     biSize               0     4  distance from the header's start to the colour table
//     biWidth              4     4  pixels per row (signed)
//     biHeight             8     4  rows (signed, positive: bottom row first)
//     biPlanes            12     2
//     biBitCount          14     2  1, 4, 8 or 24
//     biCompression       16     4  0: uncompressed
//     biSizeImage         20     4
//     biXPelsPerMeter     24     4
//     biYPelsPerMeter     28     4
//     biClrUsed           32     4  colour-table entries; 0: the bit count's default
//     biClrImportant      36     4
//
//   RGBQUAD: rgbBlue, rgbGreen, rgbRed, rgbReserved (one byte each)
#pragma once

#include <cstdint>

namespace zebavi {

struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    std::uint8_t rgbBlue;
    std::uint8_t rgbGreen;
    std::uint8_t rgbRed;
    std::uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// bmiColors holds the colour table's entries; the array is declared with one.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

inline constexpr std::uint32_t BI_RGB = 0;

// Size of the colour table in bytes: 4 x the low 16 bits of biClrUsed (in 16
// bits) when biClrUsed is not 0, otherwise 8, 64 or 1024 for 1, 4 or 8 bits
// and 0 for any other bit count.
[[nodiscard]] std::uint16_t DibColorTableSize(const BITMAPINFOHEADER* header) noexcept;

} // namespace zebavi
