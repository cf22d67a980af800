/*
 * Reads or changes one pixel of a locked 4-bit or 8-bit bitmap. Both entry points check the layout
 * and bit count, then ask PixelByte for the byte that holds the pixel. That order matters, because
 * PixelByte uses the header without testing it for null and relies on rows that fit the block.
 */
#include "imaging/pixel_access.h"

#include "imaging/dib_lock.h"

namespace zebavi {

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// The byte that holds pixel (x, y) of a checked 4 or 8-bit bitmap; null when
// the point lies outside it.
std::uint8_t* PixelByte(const DibLock& lock, const DibLayout& layout, std::int16_t x,
                        std::int16_t y) noexcept {
    const BITMAPINFOHEADER* header = lock.Header();
    if (x < 0 || x >= header->biWidth || y < 0 || y >= header->biHeight) return nullptr;
    // Rows are stored bottom up: with a height of 10, y = 0 is stored row 9 and y = 9 is row 0.
    const std::uint32_t row = static_cast<std::uint32_t>(header->biHeight - y - 1);
    // Two 4-bit pixels share a byte, so x = 4 and x = 5 both lie in byte 2.
    const std::uint32_t column = layout.bitCount == 4 ? x / 2 : x;
    return lock.Bytes() + layout.pixelOffset + std::size_t{row} * layout.rowLength + column;
}

} // namespace

COLORREF DibGetPixelColor(HGLOBAL dib, std::int16_t x, std::int16_t y, HPALETTE palette) noexcept {
    if (dib == 0) return kWhite;
    DibLock lock(dib);
    DibLayout layout;
    if (!lock.CheckLayout(&layout) || (layout.bitCount != 4 && layout.bitCount != 8)) return kWhite;
    const std::uint8_t* byte = PixelByte(lock, layout, x, y);
    if (byte == nullptr) return kWhite;
    unsigned index = *byte;
    // The even pixel is the high half: byte 0xA3 gives 10 for even x and 3 for odd x.
    if (layout.bitCount == 4) index = (x & 1) ? index & 0x0F : index >> 4;

    if (palette != 0) {
        PALETTEENTRY entry{};
        if (GetPaletteEntries(palette, index, 1, &entry) != 1) return kWhite;
        return RGB(entry.peRed, entry.peGreen, entry.peBlue);
    }
    if (index >= DibColorTableSize(lock.Header()) / 4u) return kWhite;
    const std::uint8_t* quad = lock.Bytes() + lock.Header()->biSize + 4 * index;
    // Colour-table entries store blue first, so the bytes are taken in reverse.
    return RGB(quad[2], quad[1], quad[0]);
}

void DibSetPixelColor(HGLOBAL dib, std::int16_t x, std::int16_t y, HPALETTE palette,
                      COLORREF color) noexcept {
    if (dib == 0 || palette == 0) return;
    DibLock lock(dib);
    DibLayout layout;
    if (!lock.CheckLayout(&layout) || (layout.bitCount != 4 && layout.bitCount != 8)) return;
    std::uint8_t* byte = PixelByte(lock, layout, x, y);
    if (byte == nullptr) return;
    const std::uint32_t index = GetNearestPaletteIndex(palette, color);
    // Tested before the index is narrowed, as CLR_INVALID would otherwise be stored as 255 or 15.
    if (index == CLR_INVALID) return;
    // Setting index 5 in byte 0xA3 gives 0xA5 for odd x and 0x53 for even x.
    if (layout.bitCount == 8) {
        *byte = static_cast<std::uint8_t>(index);
    } else if (x & 1) {
        *byte = static_cast<std::uint8_t>((*byte & 0xF0) | (index & 0x0F));
    } else {
        *byte = static_cast<std::uint8_t>(((index & 0x0F) << 4) | (*byte & 0x0F));
    }
}

} // namespace zebavi
