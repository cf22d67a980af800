// The palettes behind HPALETTE handles, for the display services that make,
// read and realise them (palette.cpp, gdi_objects.cpp, device_context.cpp):
// the record, the table that holds them and the default palette's static
// colours. Hosts reach palettes through the handles of palette.h only; this
// header is not installed.
#pragma once

#include <vector>

#include "platform/base/handle_table.h"
#include "platform/display/palette.h"

namespace zebavi::platform {

// The 20 static colours of the default palette, in their order: the 8 dark
// colours and light grey, 4 reserved tints, dark grey, the 6 bright primaries
// and white at index 19.
[[nodiscard]] const std::vector<PALETTEENTRY>& StaticColors() noexcept;

struct PaletteObject {
    std::vector<PALETTEENTRY> entries; // at least one, fixed once created
    // The last colour GetNearestPaletteIndex was asked and its answer: the
    // toolkit asks one palette for the same key colour on every transfer.
    bool hasLast = false;
    COLORREF lastColor = 0;
    std::uint32_t lastIndex = 0;
};

HandleTable<PaletteObject>& PaletteTable() noexcept;

// Calls fn(PaletteObject&) under the table's lock when the handle names a live
// palette; false otherwise. fn must not call back into the palette table.
template <typename Fn>
bool WithPalette(HPALETTE palette, Fn&& fn) {
    return PaletteTable().With(palette, static_cast<Fn&&>(fn));
}

} // namespace zebavi::platform
