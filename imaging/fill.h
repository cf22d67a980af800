// Filling a packed bitmap with the palette index nearest to white or black.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/display/palette.h"

namespace zebavi {

// Sets every pixel to the palette's index nearest to white (flag not 0) or
// black (flag 0): 1 and 4-bit rows in whole bytes up to their last pixel,
// 8-bit rows whole with their alignment bytes, 24-bit rows three bytes per
// pixel (255 or 0, no palette lookup). The index is kept to the pixel's width
// (1 or 4 bits). Nothing happens for a handle of 0, a palette that is not live
// (for the indexed depths), a block smaller than its header claims, or
// another bit count.
void DibFill(HGLOBAL dib, HPALETTE palette, int white) noexcept;

// Writes value into count bytes from destination.
void MemFill(std::uint8_t value, std::uint16_t count, void* destination) noexcept;

} // namespace zebavi
