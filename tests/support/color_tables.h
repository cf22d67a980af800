// Reading and writing the colour tables of packed bitmaps in the imaging
// tests, and palettes with chosen colours.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/dib.h"
#include "platform/display/palette.h"

namespace zebavi::test {

// Writes colours (COLORREF order) into the colour table from entry 0, with
// rgbReserved set to reserved.
inline void SetColorTable(HGLOBAL dib, const std::vector<COLORREF>& colors,
                          std::uint8_t reserved = 0) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    std::uint8_t* table = bytes + reinterpret_cast<BITMAPINFOHEADER*>(bytes)->biSize;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        table[4 * i] = GetBValue(colors[i]);
        table[4 * i + 1] = GetGValue(colors[i]);
        table[4 * i + 2] = GetRValue(colors[i]);
        table[4 * i + 3] = reserved;
    }
    GlobalUnlock(dib);
}

// The raw bytes of the first `entries` colour-table entries.
inline std::vector<std::uint8_t> ColorTableBytes(HGLOBAL dib, std::size_t entries) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    const std::uint8_t* table = bytes + reinterpret_cast<BITMAPINFOHEADER*>(bytes)->biSize;
    std::vector<std::uint8_t> out(table, table + 4 * entries);
    GlobalUnlock(dib);
    return out;
}

// Colour of colour-table entry i as a COLORREF.
inline COLORREF TableColor(HGLOBAL dib, std::size_t i) {
    const std::vector<std::uint8_t> b = ColorTableBytes(dib, i + 1);
    return RGB(b[4 * i + 2], b[4 * i + 1], b[4 * i]);
}

// n distinct colours: entry i is (i, 255 - i, i / 2).
inline std::vector<COLORREF> Ramp(std::size_t n) {
    std::vector<COLORREF> colors;
    for (std::size_t i = 0; i < n; ++i)
        colors.push_back(RGB(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i / 2)));
    return colors;
}

// All entries of a palette.
inline std::vector<PALETTEENTRY> PaletteColors(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
    if (!entries.empty())
        GetPaletteEntries(palette, 0, static_cast<unsigned>(entries.size()), entries.data());
    return entries;
}

} // namespace zebavi::test
