// Logical palettes and colour values of the display services.
//
// A palette is an array of PALETTEENTRY (red, green, blue, flags) behind an
// HPALETTE handle (see gdi_objects.h for the handle rules). Colours are
// COLORREF values: red in bits 0-7, green in bits 8-15, blue in bits 16-23; a
// top byte of 1 marks a palette-index reference (PALETTEINDEX), whose low 16
// bits are the index.
//
// LOGPALETTE as CreatePalette reads it (little-endian):
//
//   offset  size    field
//        0     2    palVersion     0x0300
//        2     2    palNumEntries  n
//        4     4n   palPalEntry    n x (peRed, peGreen, peBlue, peFlags)
#pragma once

#include <cstdint>

#include "platform/display/gdi_objects.h"

namespace zebavi {

using COLORREF = std::uint32_t;

[[nodiscard]] constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green,
                                     std::uint8_t blue) noexcept {
    return COLORREF{red} | COLORREF{green} << 8 | COLORREF{blue} << 16;
}
[[nodiscard]] constexpr COLORREF PALETTEINDEX(std::uint16_t index) noexcept {
    return 0x01000000u | index;
}
[[nodiscard]] constexpr std::uint8_t GetRValue(COLORREF color) noexcept {
    return static_cast<std::uint8_t>(color);
}
[[nodiscard]] constexpr std::uint8_t GetGValue(COLORREF color) noexcept {
    return static_cast<std::uint8_t>(color >> 8);
}
[[nodiscard]] constexpr std::uint8_t GetBValue(COLORREF color) noexcept {
    return static_cast<std::uint8_t>(color >> 16);
}

// The failure result of GetNearestPaletteIndex.
inline constexpr std::uint32_t CLR_INVALID = 0xFFFFFFFFu;

struct PALETTEENTRY {
    std::uint8_t peRed;
    std::uint8_t peGreen;
    std::uint8_t peBlue;
    std::uint8_t peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

// palPalEntry holds palNumEntries entries; the array is declared with one.
struct LOGPALETTE {
    std::uint16_t palVersion;
    std::uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

// A new palette holding palNumEntries entries copied from the record; 0 for a
// null record, a palVersion other than 0x300, 0 entries, or no memory.
[[nodiscard]] HPALETTE CreatePalette(const LOGPALETTE* logPalette) noexcept;

// Copies entries first .. first + count - 1 (those that exist) into entries
// and returns how many were copied; with a null buffer returns the palette's
// entry count instead. 0 for an invalid handle or a first entry past the end.
unsigned GetPaletteEntries(HPALETTE palette, unsigned first, unsigned count,
                           PALETTEENTRY* entries) noexcept;

// The index of the entry nearest to the colour: least squared distance
// (dr^2 + dg^2 + db^2) over red, green and blue, the lowest index winning a
// tie. Only the colour's low 24 bits count (a PALETTEINDEX top byte is
// ignored). CLR_INVALID for an invalid handle.
[[nodiscard]] std::uint32_t GetNearestPaletteIndex(HPALETTE palette, COLORREF color) noexcept;

} // namespace zebavi
