// Conversion between packed bitmaps and device bitmaps through the screen's
// device context, with a palette selected and realised in it for the call.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/display/device_context.h"
#include "platform/display/palette.h"

namespace zebavi {

// A new packed bitmap of the device bitmap's pixels: biCompression as given,
// bitCount bits per pixel (0: the device bitmap's planes x bits per pixel),
// the colour table and rows as GetDIBits writes them with the palette realised
// (0: the stock default palette). 0 for a handle of 0 or one that names no
// device bitmap, no memory, or rows GetDIBits cannot give (see
// device_context.h: only BI_RGB rows of 1, 4, 8 or 24 bits).
[[nodiscard]] HGLOBAL DibFromBitmap(HBITMAP bitmap, std::uint32_t compression,
                                    std::uint16_t bitCount, HPALETTE palette) noexcept;

// A new device bitmap of the packed bitmap's pixels (CreateDIBitmap), with the
// palette realised for the call when one is given. 0 for a handle of 0, a
// block smaller than its header claims, or a bitmap the platform cannot make.
[[nodiscard]] HBITMAP DibToBitmap(HGLOBAL dib, HPALETTE palette) noexcept;

} // namespace zebavi
