// Colour tables of packed bitmaps and palettes, converted into each other,
// and nearest-colour search in a block of palette entries.
//
// A colour-table entry (RGBQUAD) is blue, green, red, reserved; a palette
// entry (PALETTEENTRY) red, green, blue, flags: converting swaps the first and
// third bytes and writes the fourth as 0. A bitmap whose block cannot hold
// its header and colour table is refused: no byte outside the block is read
// or written.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/display/palette.h"

namespace zebavi {

// Loads the bitmap's colour table with the palette's first entries (at most as
// many as the table holds); later entries and biClrUsed stay. 1 when done; 0
// for a handle of 0, a refused bitmap, or no temporary block.
int DibSetColorTable(HGLOBAL dib, HPALETTE palette) noexcept;

// A new palette holding the colour table's colours; 0 for a handle of 0, a
// refused bitmap, no memory or a palette that cannot be made (a table of no
// entries). With rewriteTable not 0, each colour-table entry is then replaced
// by the PALETTEINDEX reference (bytes index low, index high, 0, 1) of the new
// palette's entry nearest to it. The caller deletes the palette.
[[nodiscard]] HPALETTE DibCreatePalette(HGLOBAL dib, int rewriteTable) noexcept;

// Copies the colour table into a new block of palette entries, stored through
// entries, and returns the entry count (a bitmap without a table gives a block
// of 0 bytes and 0). 0 with nothing stored for a handle of 0 or a refused
// bitmap; 0 with 0 stored when the block cannot be had. The caller frees it.
std::uint16_t DibGetColorEntries(HGLOBAL dib, HGLOBAL* entries) noexcept;

// Copies colour-table entries from source to destination: as many as the
// smaller count holds (biClrUsed, or 2 to the power of the bit count taken in
// 16 bits: none for 16 or 24 bits), each with rgbReserved 0. Entries that would
// lie outside either block are not copied. 1 when done, 0 for a handle of 0 or
// a block smaller than its header.
int DibCopyColorTable(HGLOBAL destination, HGLOBAL source) noexcept;

// Index of the entry nearest to the colour by the sum of absolute differences
// of red, green and blue, the lowest index winning a tie. Entry 0 is never
// examined: the result is 0 only for a count of 1 or less. Entries beyond the
// block's size are not read. -1 for a block handle of 0 or one that cannot be locked.
[[nodiscard]] std::int16_t ColorEntriesFindNearest(HGLOBAL entries, std::int16_t count,
                                                   COLORREF color) noexcept;

} // namespace zebavi
