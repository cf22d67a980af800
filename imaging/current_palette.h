// The library's current palette, one value shared by all its callers and
// threads (an atomic: each read sees a whole handle that some caller set).
// It starts as 0 and is set only by PaletteSetCurrent.
#pragma once

#include <cstdint>

#include "platform/display/palette.h"

namespace zebavi {

// Makes the palette current (0 clears it). The palette stays the caller's.
void PaletteSetCurrent(HPALETTE palette) noexcept;

// The current palette's index nearest to the colour (GetNearestPaletteIndex,
// so CLR_INVALID once that palette has been deleted); 0 without a current palette.
[[nodiscard]] std::uint32_t PaletteNearestIndex(COLORREF color) noexcept;

} // namespace zebavi
