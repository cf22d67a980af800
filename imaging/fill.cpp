/*
 * Fills a packed bitmap by repeating one byte over its rows. The byte comes from the palette's
 * nearest index at 1, 4 and 8 bits, and straight from the flag at 24. DibFill checks the layout
 * before writing, then fills all rows in one go or calls MemFill row by row.
 */
#include "imaging/fill.h"

#include <cstring>

#include "imaging/dib_lock.h"

namespace zebavi {

void MemFill(std::uint8_t value, std::uint16_t count, void* destination) noexcept {
    if (count != 0) std::memset(destination, value, count);
}

void DibFill(HGLOBAL dib, HPALETTE palette, int white) noexcept {
    if (dib == 0 || palette == 0) return;
    DibLock lock(dib);
    DibLayout layout;
    if (!lock.CheckLayout(&layout)) return;
    const COLORREF target = white != 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    std::uint8_t* pixels = lock.Bytes() + layout.pixelOffset;
    const std::uint32_t rows = static_cast<std::uint16_t>(layout.height);
    const std::uint32_t width = static_cast<std::uint16_t>(layout.width);
    const std::uint32_t rowLength = layout.rowLength;

    std::uint8_t fill = 0;
    std::uint32_t bytesPerRow = 0;
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8: {
        const std::uint32_t index = GetNearestPaletteIndex(palette, target);
        if (index == CLR_INVALID) return;
        if (layout.bitCount == 1) {
            fill = (index & 1) ? 0xFF : 0x00;
            bytesPerRow = (width + 7) / 8;
        } else if (layout.bitCount == 4) {
            // Multiplying by 0x11 copies the low half into both halves of the byte: index 0x2A is
            // cut to 0x0A and fills with 0xAA.
            fill = static_cast<std::uint8_t>((index & 0x0F) * 0x11);
            bytesPerRow = (width + 1) / 2;
        } else {
            fill = static_cast<std::uint8_t>(index);
            bytesPerRow = rowLength;
        }
        break;
    }
    case 24:
        fill = white != 0 ? 0xFF : 0x00;
        bytesPerRow = 3 * width;
        break;
    default:
        return;
    }
    // True for 8-bit rows, and for others whose pixels end on a 4-byte boundary. A 4-bit row of 5
    // pixels uses 3 of its 4 bytes, so it goes through the loop and its last byte stays as it was.
    if (bytesPerRow == rowLength) {
        // Whole rows lie end to end: one fill over all of them.
        std::memset(pixels, fill, std::size_t{rowLength} * rows);
        return;
    }
    for (std::uint32_t row = 0; row < rows; ++row)
        MemFill(fill, static_cast<std::uint16_t>(bytesPerRow),
                pixels + std::size_t{row} * rowLength);
}

} // namespace zebavi
