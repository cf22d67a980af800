// Reading and setting single pixels of 4-bit and 8-bit packed bitmaps by colour.
// Coordinates are (x, y) with y = 0 the top row, tested against the whole
// biWidth and biHeight.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/display/palette.h"

namespace zebavi {

// The pixel's colour: its index looked up in the palette, or in the bitmap's
// own colour table for palette 0. White (0xFFFFFF) for a handle of 0, a point
// outside the bitmap, a bit count other than 4 or 8, a block smaller than its
// header claims, or an index that the palette or colour table has no entry for.
[[nodiscard]] COLORREF DibGetPixelColor(HGLOBAL dib, std::int16_t x, std::int16_t y,
                                        HPALETTE palette) noexcept;

// Sets the pixel to the palette's index nearest to the colour, kept to 4 bits
// in a 4-bit bitmap so that the neighbouring pixel of the byte stays. Nothing
// happens for a handle of 0, a palette that is not live, a point outside the
// bitmap, another bit count, or a block smaller than its header claims.
void DibSetPixelColor(HGLOBAL dib, std::int16_t x, std::int16_t y, HPALETTE palette,
                      COLORREF color) noexcept;

} // namespace zebavi
