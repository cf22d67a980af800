// Bringing a packed bitmap's colour table and pixels into line with a palette,
// and replacing one colour inside a rectangle.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/display/palette.h"

namespace zebavi {

// Copies the palette's first entries into the colour table: at most biClrUsed
// of them, or 2 to the power of the bit count without biClrUsed (none for 16
// or 24 bits), and never beyond the block. 1 when done; 0, with the bitmap
// unchanged, for a handle of 0, a palette without entries, no temporary block,
// a failed GetPaletteEntries or a block smaller than a header.
int DibSetColorsFromPalette(HPALETTE palette, HGLOBAL dib) noexcept;

// Writes the 16-bit values 0, 1, ..., n - 1 into the first 2n bytes of the
// colour table of n entries; its other bytes stay. Nothing for a handle of 0
// or a block that cannot hold the table.
void DibSetIdentityIndices(HGLOBAL dib) noexcept;

// Rewrites every pixel of a 4 or 8-bit bitmap to the palette's index nearest to
// its colour-table colour. Pixel values without a colour-table entry keep their
// value; a 4-bit pixel keeps the low 4 bits of its new index. The colour table
// stays. 1 when done; 0, with nothing changed, for a handle of 0, a palette
// that is not live, another bit count, or a block smaller than its header claims.
int DibMapToPalette(HGLOBAL dib, HPALETTE palette) noexcept;

// Inside the rectangle (x, y, width, height; y = 0 the top row), clipped to the
// bitmap, sets every pixel whose index is the one nearest to oldColor (in a
// palette made from the bitmap's own colour table) to the index nearest to
// newColor. On 4-bit bitmaps only pixels whose column lies inside the rectangle
// change. 0 for a handle of 0 or a block smaller than its header claims, else 1.
int DibReplaceColor(HGLOBAL dib, std::int16_t x, std::int16_t y, std::int16_t width,
                    std::int16_t height, COLORREF oldColor, COLORREF newColor) noexcept;

} // namespace zebavi
