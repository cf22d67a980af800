/*
 * Converts bitmap headers between their 40-byte stored form and the struct, and derives headers
 * and colour counts. The decoder and the encoder go through the same fields in the same order, so
 * a change to one must be matched in the other.
 */
#include "formats/bitmap_info.h"

namespace zebavi::tool {

bool DecodeBitmapInfoHeader(const std::uint8_t* bytes, std::size_t size, BITMAPINFOHEADER* header) {
    if (size < kBitmapInfoHeaderSize) return false;
    BITMAPINFOHEADER h{};
    h.biSize = GetLE32(bytes + 0);
    // A larger biSize is accepted and kept, since callers use it to find the colour table; bytes
    // after the first 40 are not read.
    if (h.biSize < kBitmapInfoHeaderSize) return false;
    h.biWidth = static_cast<std::int32_t>(GetLE32(bytes + 4));
    h.biHeight = static_cast<std::int32_t>(GetLE32(bytes + 8));
    h.biPlanes = GetLE16(bytes + 12);
    h.biBitCount = GetLE16(bytes + 14);
    h.biCompression = GetLE32(bytes + 16);
    h.biSizeImage = GetLE32(bytes + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(GetLE32(bytes + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(GetLE32(bytes + 28));
    h.biClrUsed = GetLE32(bytes + 32);
    h.biClrImportant = GetLE32(bytes + 36);
    *header = h;
    return true;
}

// Appends 40 bytes whatever biSize says. The unsigned casts keep the bit pattern, so a height of
// -2 is stored as fe ff ff ff.
void AppendBitmapInfoHeader(Bytes& out, const BITMAPINFOHEADER& header) {
    AppendLE32(out, header.biSize);
    AppendLE32(out, static_cast<std::uint32_t>(header.biWidth));
    AppendLE32(out, static_cast<std::uint32_t>(header.biHeight));
    AppendLE16(out, header.biPlanes);
    AppendLE16(out, header.biBitCount);
    AppendLE32(out, header.biCompression);
    AppendLE32(out, header.biSizeImage);
    AppendLE32(out, static_cast<std::uint32_t>(header.biXPelsPerMeter));
    AppendLE32(out, static_cast<std::uint32_t>(header.biYPelsPerMeter));
    AppendLE32(out, header.biClrUsed);
    AppendLE32(out, header.biClrImportant);
}

BITMAPINFOHEADER BottomUpHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                std::uint32_t sizeImage) noexcept {
    BITMAPINFOHEADER h{};
    h.biSize = kBitmapInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = BI_RGB;
    h.biSizeImage = sizeImage;
    h.biClrUsed = bitCount == 8 ? 256 : 0;
    return h;
}

std::uint32_t BitmapColorCount(const BITMAPINFOHEADER& header) noexcept {
    // An explicit count is returned unchecked, even above 2^biBitCount, so callers must bound it
    // before sizing a table.
    if (header.biClrUsed != 0) return header.biClrUsed;
    // 4 bits give 16 entries; 0 and 24 bits give none.
    if (header.biBitCount >= 1 && header.biBitCount <= 8) return 1u << header.biBitCount;
    return 0;
}

} // namespace zebavi::tool
