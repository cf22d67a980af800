// The occupied area of an 8-bit packed bitmap, and cutting it out.
//
// The background is the palette's index nearest to white; a pixel is occupied
// when its value differs from it. Rectangles are inclusive, y = 0 the top row;
// an empty one is always reported as (1, 1, 0, 0).
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "imaging/rectangles.h"
#include "platform/display/palette.h"

namespace zebavi {

// The smallest rectangle holding every occupied pixel. Bitmaps other than 8-bit
// are not examined (empty rectangle, result 1). 0, with the rectangle empty,
// for a handle of 0 or a bitmap whose block is smaller than its header claims.
// The rectangle is set on every path.
int DibFindOccupiedRect(HGLOBAL dib, InclusiveRect* occupied, HPALETTE palette) noexcept;

// A new 8-bit bitmap (DibCreate) holding the occupied area, with the palette's
// first colours in its 236-entry table, and its top-left position in the
// source written to origin[0] (x) and origin[1] (y). Nothing occupied gives a
// 10 x 10 bitmap of background at (0, 0). 0 for a source handle of 0 or a
// refused source (origin not written), or when the new block cannot be had
// (origin written).
[[nodiscard]] HGLOBAL DibCropWithPalette(HGLOBAL dib, HPALETTE palette,
                                         std::int16_t* origin) noexcept;

// DibCropWithPalette with a palette made from the bitmap's own colour table
// (deleted before returning). 0, origin not written, when no palette can be made.
[[nodiscard]] HGLOBAL DibCrop(HGLOBAL dib, std::int16_t* origin) noexcept;

// 1 when the bitmap has an occupied pixel, judged with a palette made from its
// own colour table; 0 otherwise.
[[nodiscard]] int DibIsOccupied(HGLOBAL dib) noexcept;

} // namespace zebavi
