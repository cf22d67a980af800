/*
 * Edits packed bitmaps in place, in their global memory block: the colour table from a palette or
 * as a run of indices, and the pixels by translating or replacing index values. Each public
 * function rejects null handles, holds a DibLock while it touches the block, and checks the header
 * or the full layout before its first write. Pixel work is reduced to a start address, a row count
 * and a skip between rows, then handed to the row routines of remap_rows. Those work on whole
 * bytes, so single 4-bit pixels at a rectangle's edges are handled here.
 */
#include "imaging/remap.h"

#include <cstring>

#include "imaging/color_table.h"
#include "imaging/dib_lock.h"
#include "imaging/remap_rows.h"
#include "platform/base/byte_order.h"
#include "platform/base/locked_block.h"

namespace zebavi {

namespace {

// For a palette GetObject yields a 16-bit entry count. Any other result size gives 0, so callers
// treat a bad handle and an empty palette alike.
std::uint16_t PaletteEntryCount(HPALETTE palette) noexcept {
    std::uint8_t count[2] = {};
    if (GetObject(palette, 2, count) != 2) return 0;
    return GetLE16(count);
}

} // namespace

int DibSetColorsFromPalette(HPALETTE palette, HGLOBAL dib) noexcept {
    if (palette == 0 || dib == 0) return 0;
    std::uint32_t count = PaletteEntryCount(palette);
    if (count == 0) return 0;
    const LockedBlock block = LockedBlock::Own(GlobalAlloc(GHND, count * 4));
    auto* entries = block.As<PALETTEENTRY>();
    if (!block || GetPaletteEntries(palette, 0, count, entries) == 0) return 0;
    DibLock lock(dib);
    const BITMAPINFOHEADER* header = lock.Header();
    if (header == nullptr) return 0;
    // Without biClrUsed the bit count decides: 8 bits allow 1 << 8 = 256 entries, 24 bits allow
    // none.
    const std::uint32_t limit = header->biClrUsed != 0
                                    ? header->biClrUsed
                                    : (header->biBitCount <= 8 ? 1u << header->biBitCount : 0u);
    if (count > limit) count = limit;
    // The size test comes first because the unsigned subtraction would otherwise wrap to a huge
    // room.
    const std::uint32_t room =
        header->biSize > lock.Size() ? 0 : (lock.Size() - header->biSize) / 4;
    if (count > room) count = room;
    std::uint8_t* table = lock.Bytes() + header->biSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A palette entry starts with red, a colour-table entry with blue, so the bytes are
        // reordered; the palette flags are dropped and the fourth byte is 0.
        const std::uint8_t quad[4] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        std::memcpy(table + 4 * i, quad, 4);
    }
    return 1;
}

void DibSetIdentityIndices(HGLOBAL dib) noexcept {
    if (dib == 0) return;
    DibLock lock(dib);
    const BITMAPINFOHEADER* header = lock.Header();
    if (header == nullptr) return;
    const std::uint16_t tableSize = DibColorTableSize(header);
    // Comparing biSize first keeps the subtraction from wrapping.
    if (header->biSize > lock.Size() || tableSize > lock.Size() - header->biSize) return;
    std::uint8_t* table = lock.Bytes() + header->biSize;
    // Each index takes two bytes of a four-byte entry, low byte first, so only the first half of
    // the table is written. Index 3 goes to bytes 6 and 7 as 3, 0.
    for (unsigned i = 0; i < tableSize / 4u; ++i) {
        table[2 * i] = static_cast<std::uint8_t>(i);
        table[2 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    }
}

int DibMapToPalette(HGLOBAL dib, HPALETTE palette) noexcept {
    if (dib == 0 || palette == 0) return 0;
    if (PaletteEntryCount(palette) == 0) return 0; // not a live palette
    DibLock lock(dib);
    DibLayout layout;
    if (!lock.CheckLayout(&layout) || (layout.bitCount != 4 && layout.bitCount != 8)) return 0;

    // The translation of every possible pixel value, so the row routines never
    // read past it: values without a colour-table entry map to themselves.
    std::uint8_t table[256];
    for (unsigned i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(i);
    const unsigned entries = DibColorTableSize(lock.Header()) / 4u;
    // A colour table may claim more entries than a byte can index; the cap keeps writes inside the
    // 256-byte translation table.
    const unsigned used = entries < 256 ? entries : 256;
    const std::uint8_t* quads = lock.Bytes() + lock.Header()->biSize;
    for (unsigned i = 0; i < used; ++i) {
        const std::uint8_t* quad = quads + 4 * i;
        table[i] = static_cast<std::uint8_t>(
            GetNearestPaletteIndex(palette, RGB(quad[2], quad[1], quad[0])));
    }

    const auto rows = static_cast<std::uint16_t>(layout.height);
    const auto width = static_cast<std::uint16_t>(layout.width);
    std::uint8_t* pixels = lock.Bytes() + layout.pixelOffset;
    if (layout.bitCount == 4) {
        // An odd width still needs its last half-filled byte: 5 pixels take (5 + 1) / 2 = 3 bytes,
        // and the skip covers the rest of the row.
        const auto bytes = static_cast<std::uint16_t>((width + 1u) / 2u);
        RemapPixels4(rows, width, static_cast<std::uint16_t>(layout.rowLength - bytes), pixels,
                     table);
    } else {
        RemapPixels8(rows, width, static_cast<std::uint16_t>(layout.rowLength - width), pixels,
                     table);
    }
    return 1;
}

int DibReplaceColor(HGLOBAL dib, std::int16_t x, std::int16_t y, std::int16_t width,
                    std::int16_t height, COLORREF oldColor, COLORREF newColor) noexcept {
    if (dib == 0) return 0;
    if (oldColor == newColor) return 1;
    const HPALETTE palette = DibCreatePalette(dib, 0);
    int result = 1;
    {
        DibLock lock(dib);
        DibLayout layout;
        if (!lock.CheckLayout(&layout)) {
            result = 0;
        } else if (palette != 0 && (layout.bitCount == 4 || layout.bitCount == 8)) {
            // Both colours become indices through the same palette, so oldColor need not occur
            // exactly in the colour table.
            const auto oldIndex =
                static_cast<std::uint8_t>(GetNearestPaletteIndex(palette, oldColor));
            const auto newIndex =
                static_cast<std::uint8_t>(GetNearestPaletteIndex(palette, newColor));
            // Clipped in 32 bits, so that x + width cannot wrap round.
            const std::int32_t w = static_cast<std::uint16_t>(layout.width);
            const std::int32_t h = static_cast<std::uint16_t>(layout.height);
            const std::int32_t left = x > 0 ? x : 0;
            const std::int32_t top = y > 0 ? y : 0;
            std::int32_t right = std::int32_t{x} + width - 1;
            std::int32_t bottom = std::int32_t{y} + height - 1;
            if (right > w - 1) right = w - 1;
            if (bottom > h - 1) bottom = h - 1;
            // A width or height of zero or less, or a rectangle wholly outside, leaves an end
            // before its start: x = 5 with width 0 gives right = 4, left = 5.
            if (oldIndex != newIndex && right >= left && bottom >= top) {
                const auto rows = static_cast<std::uint16_t>(bottom - top + 1);
                // Rows are stored bottom-up: with h = 10 and bottom = 6, three rows lie below the
                // rectangle and are stepped over.
                const std::uint32_t rowLength = layout.rowLength;
                // The rectangle's bottom row is the lowest in memory.
                std::uint8_t* lowest =
                    lock.Bytes() + layout.pixelOffset + std::size_t(h - 1 - bottom) * rowLength;
                if (layout.bitCount == 8) {
                    const auto columns = static_cast<std::uint16_t>(right - left + 1);
                    ReplacePixels8(rows, columns, static_cast<std::uint16_t>(rowLength - columns),
                                   lowest + left, oldIndex, newIndex);
                } else {
                    // Whole bytes from the first to the last byte wholly inside;
                    // a left column in a low nibble or a right column in a high
                    // nibble is done on its own, leaving the byte's other pixel.
                    const bool leftAlone = (left & 1) != 0;
                    // For columns 3 to 8 both edges stand alone: first = 2 and last = 3 cover
                    // pixels 4 to 7, while pixel 3 is the low nibble of byte 1 and pixel 8 the
                    // high nibble of byte 4.
                    const bool rightAlone = (right & 1) == 0;
                    const std::int32_t first = left / 2 + (leftAlone ? 1 : 0);
                    const std::int32_t last = right / 2 - (rightAlone ? 1 : 0);
                    // A narrow rectangle may hold no whole byte: columns 3 to 4 give first = 2,
                    // last = 1, leaving only the edge pixels.
                    if (last >= first) {
                        const auto bytes = static_cast<std::uint16_t>(last - first + 1);
                        ReplacePixels4(rows, static_cast<std::uint16_t>(2 * bytes),
                                       static_cast<std::uint16_t>(rowLength - bytes),
                                       lowest + first, oldIndex, newIndex);
                    }
                    // A nibble cannot equal an index above 15, so the edge loop is skipped,
                    // matching ReplacePixels4.
                    if (oldIndex <= 0x0F) {
                        const std::uint8_t fresh = newIndex & 0x0F;
                        for (std::uint32_t row = 0; row < rows; ++row) {
                            std::uint8_t* line = lowest + std::size_t{row} * rowLength;
                            if (leftAlone && (line[left / 2] & 0x0F) == oldIndex)
                                line[left / 2] =
                                    static_cast<std::uint8_t>((line[left / 2] & 0xF0) | fresh);
                            if (rightAlone && (line[right / 2] >> 4) == oldIndex)
                                line[right / 2] = static_cast<std::uint8_t>(
                                    (fresh << 4) | (line[right / 2] & 0x0F));
                        }
                    }
                }
            }
        }
    }
    // Failures inside the block set result instead of returning, so the palette is deleted on
    // those paths too, after the lock's scope has ended.
    if (palette != 0) DeleteObject(palette);
    return result;
}

} // namespace zebavi
