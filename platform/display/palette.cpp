/*
 * Holds the palette table and answers queries on palettes by handle. CreatePalette copies a
 * caller's record into a table-owned object, and the queries run inside WithPalette, keeping their
 * starting result when the handle is not found. GetNearestPaletteIndex also stores its last answer
 * in the palette object, so a query can modify it.
 */
#include "platform/display/palette.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/display/palette_table.h"

namespace zebavi {

namespace platform {

HandleTable<PaletteObject>& PaletteTable() noexcept {
    static HandleTable<PaletteObject> table(kKindPalette);
    return table;
}

// The returned reference stays valid for the whole run, since the list is a function-local static.
// Callers must check the size before relying on 20 entries.
const std::vector<PALETTEENTRY>& StaticColors() noexcept {
    // Built on first use; 20 entries never fail to fit in practice, and a
    // failure here would only leave the vector empty (CreatePalette refuses it).
    static const std::vector<PALETTEENTRY> colors = []() noexcept {
        std::vector<PALETTEENTRY> list;
        try {
            list = {
                {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0},
                {0x80, 0x80, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0},
                {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0}, {0xC0, 0xDC, 0xC0, 0},
                {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
                {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0},
                {0xFF, 0xFF, 0x00, 0}, {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0},
                {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
            };
        } catch (const std::bad_alloc&) {
        }
        return list;
    }();
    return colors;
}

} // namespace platform

HPALETTE CreatePalette(const LOGPALETTE* logPalette) noexcept {
    if (logPalette == nullptr || logPalette->palVersion != 0x300) return 0;
    // The count comes from a 16-bit field, so at most 65535 entries are allocated. Empty palettes
    // are refused, which lets the nearest-colour search count on at least one candidate.
    const unsigned count = logPalette->palNumEntries;
    if (count == 0) return 0;
    platform::PaletteObject palette;
    try {
        palette.entries.resize(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The entries run on past the one that the record declares.
    const auto* bytes = reinterpret_cast<const unsigned char*>(logPalette);
    // Copies from the record's raw bytes, because the structure declares fewer entries than it
    // carries: with 20 entries, 80 bytes are read starting at offset 4. The caller must supply
    // that many.
    std::memcpy(palette.entries.data(), bytes + offsetof(LOGPALETTE, palPalEntry),
                count * sizeof(PALETTEENTRY));
    return platform::PaletteTable().Insert(std::move(palette));
}

unsigned GetPaletteEntries(HPALETTE palette, unsigned first, unsigned count,
                           PALETTEENTRY* entries) noexcept {
    unsigned copied = 0;
    platform::WithPalette(palette, [&](platform::PaletteObject& object) noexcept {
        const std::size_t size = object.entries.size();
        // A null buffer asks for the palette's full entry count, whatever first and count say.
        if (entries == nullptr) {
            copied = static_cast<unsigned>(size);
            return;
        }
        // Also protects the subtraction below, which would wrap around if first were beyond the
        // size. With 20 entries, first 15 and count 10, 5 are copied.
        if (first >= size) return;
        copied = static_cast<unsigned>(std::min<std::size_t>(count, size - first));
        std::memcpy(entries, object.entries.data() + first, copied * sizeof(PALETTEENTRY));
    });
    return copied;
}

std::uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color) noexcept {
    std::uint32_t best = CLR_INVALID;
    const int red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    platform::WithPalette(palette, [&](platform::PaletteObject& object) noexcept {
        // Repeating the previous colour skips the search. The stored index holds only while the
        // entries are unchanged, so code that edits entries must also reset hasLast.
        if (object.hasLast && object.lastColor == color) {
            best = object.lastIndex;
            return;
        }
        // One more than the largest possible distance, 195075, so the first entry is taken even
        // when black is compared with white.
        int bestDistance = 3 * 255 * 255 + 1;
        for (std::size_t i = 0; i < object.entries.size(); ++i) {
            const PALETTEENTRY& e = object.entries[i];
            const int dr = e.peRed - red, dg = e.peGreen - green, db = e.peBlue - blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) { // strict: the lowest index wins a tie
                bestDistance = distance;
                best = static_cast<std::uint32_t>(i);
            }
        }
        object.hasLast = true;
        object.lastColor = color;
        object.lastIndex = best;
    });
    return best;
}

} // namespace zebavi
