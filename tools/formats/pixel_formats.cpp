/*
 * Turns rows of stored pixels into 24-bit BGR or 8-bit indices. RowConverterFor picks one function
 * for a layout, so the loop over the rows makes no further choice. Converters write exactly width
 * pixels and no row padding; stepping from row to row is left to the caller. A new layout needs a
 * case in both StoredBits and RowConverterFor, or the written depth and the converter's output can
 * disagree.
 */
#include "formats/pixel_formats.h"

#include <cstring>

namespace zebavi::tool {
namespace {

template <unsigned kBits>
void WidenIndices(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    constexpr unsigned kPerByte = 8 / kBits, kMask = (1u << kBits) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        // With 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0; with 1 bit, pixel 0 is shifted by
        // 7.
        const unsigned shift = 8 - kBits * (x % kPerByte + 1);
        dst[x] = static_cast<std::uint8_t>(src[x / kPerByte] >> shift & kMask);
    }
}

void CopyBytes(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    std::memcpy(dst, src, width);
}

void CopyBgr(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    std::memcpy(dst, src, std::size_t{width} * 3);
}

void SwapRgb(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

// Expects v from 0 to 31: 16 becomes 128 | 4 = 132, and 0 stays 0.
std::uint8_t Widen5(unsigned v) {
    return static_cast<std::uint8_t>(v << 3 | v >> 2);
}

// Expects v from 0 to 63: 32 becomes 128 | 2 = 130.
std::uint8_t Widen6(unsigned v) {
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

void From555(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < width; ++x, src += 2, dst += 3) {
        const unsigned v = GetLE16(src);
        dst[0] = Widen5(v & 31);
        dst[1] = Widen5(v >> 5 & 31);
        // The mask drops the unused top bit, so 0x7C00 and 0xFC00 both give full red.
        dst[2] = Widen5(v >> 10 & 31);
    }
}

void From565(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < width; ++x, src += 2, dst += 3) {
        const unsigned v = GetLE16(src);
        dst[0] = Widen5(v & 31);
        dst[1] = Widen6(v >> 5 & 63);
        // Shifting a 16-bit value by 11 leaves just the 5 red bits, so no mask is needed.
        dst[2] = Widen5(v >> 11);
    }
}

void FromBgrx(const std::uint8_t* src, std::uint32_t width, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

} // namespace

unsigned StoredBits(PixelLayout layout) noexcept {
    switch (layout) {
    case PixelLayout::kPal1:
        return 1;
    case PixelLayout::kPal4:
        return 4;
    case PixelLayout::kPal8:
    case PixelLayout::kGrey8:
        return 8;
    case PixelLayout::kRgb555:
    case PixelLayout::kRgb565:
        return 16;
    case PixelLayout::kBgr24:
    case PixelLayout::kRgb24:
        return 24;
    case PixelLayout::kBgrx32:
        return 32;
    }
    // The enumerators all return above. A value outside the enum gives 0, which WrittenBits turns
    // into 8, in keeping with the CopyBytes fallback of RowConverterFor.
    return 0;
}

std::uint16_t WrittenBits(PixelLayout layout) noexcept {
    return StoredBits(layout) <= 8 ? 8 : 24;
}

RowConverter RowConverterFor(PixelLayout layout) noexcept {
    switch (layout) {
    case PixelLayout::kPal1:
        return WidenIndices<1>;
    case PixelLayout::kPal4:
        return WidenIndices<4>;
    case PixelLayout::kPal8:
    case PixelLayout::kGrey8:
        return CopyBytes;
    case PixelLayout::kBgr24:
        return CopyBgr;
    case PixelLayout::kRgb24:
        return SwapRgb;
    case PixelLayout::kRgb555:
        return From555;
    case PixelLayout::kRgb565:
        return From565;
    case PixelLayout::kBgrx32:
        return FromBgrx;
    }
    return CopyBytes;
}

// Entry i is grey level i, which is why kGrey8 rows can be copied as indices unchanged.
Bytes GreyColorTable() {
    Bytes colors(1024, 0);
    for (std::size_t i = 0; i < 256; ++i)
        colors[4 * i] = colors[4 * i + 1] = colors[4 * i + 2] = static_cast<std::uint8_t>(i);
    return colors;
}

} // namespace zebavi::tool
