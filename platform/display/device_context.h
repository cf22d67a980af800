// The screen's device context, and conversion between packed device-independent
// bitmaps and device bitmaps through the palette realised in it.
//
// GetDC(0) gives a new context for the screen (there are no windows); it starts
// with the stock default palette selected and realised. SelectPalette selects a
// palette and returns the one selected before; RealizePalette makes the
// selected palette the one the conversions use.
//
// Device pixels of 1, 4 and 8 bits are indices into the realised palette
// (gdi_objects.h); a device index i has the colour of palette entry i, and
// black when the palette has no entry i.
//
// GetDIBits writes rows of 1, 4, 8 or 24 bits (BI_RGB only). The colour table
// it writes holds the realised palette's first entries (black beyond them), so
// an indexed device pixel keeps its index when the packed bitmap's table can
// hold it, and otherwise becomes the index of the nearest colour of the table;
// 24-bit device pixels become the nearest colour-table index, and indexed ones
// their colour in 24-bit rows.
//
// CreateDIBitmap makes a device bitmap of the packed bitmap's own depth (1, 4,
// 8 or 24 bits, BI_RGB, width and height 1 to 32767). An indexed pixel becomes
// the index of the realised palette's entry nearest to its colour-table colour,
// among the entries the device pixel can hold (the first 2, 16 or 256); a pixel
// value beyond the colour table counts as black. 24-bit pixels are copied.
//
// Nearest means least squared distance over red, green and blue, the lowest
// index winning a tie (as GetNearestPaletteIndex). Only DIB_RGB_COLORS colour
// tables are understood.
#pragma once

#include <cstdint>

#include "platform/base/bitmap_format.h"
#include "platform/base/handle.h"
#include "platform/display/gdi_objects.h"

namespace zebavi {

using HDC = platform::Handle;
using HWND = platform::Handle;

inline constexpr unsigned DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t CBM_INIT = 4;

// A new context for the screen (window 0); 0 for any other window or no memory.
[[nodiscard]] HDC GetDC(HWND window) noexcept;

// Frees the context. 1 when released, 0 for a bad handle.
int ReleaseDC(HWND window, HDC context) noexcept;

// Selects the palette (forceBackground is accepted and has no effect: there is
// no foreground window) and returns the palette selected before; 0, with
// nothing changed, for a bad context or palette.
HPALETTE SelectPalette(HDC context, HPALETTE palette, int forceBackground) noexcept;

// Realises the selected palette: the conversions use it from now on. Returns
// its entry count, or 0xFFFFFFFF (GDI_ERROR) for a bad context or a selected
// palette that has been deleted.
unsigned RealizePalette(HDC context) noexcept;

inline constexpr unsigned GDI_ERROR = 0xFFFFFFFFu;

// Completes the header at info (biWidth, biHeight from the bitmap, biPlanes 1,
// biSizeImage = row length x height, biBitCount and biClrUsed as given) and
// writes the colour table after its biSize bytes: DibColorTableSize bytes. With
// bits, also writes scan lines start .. start + lines - 1 (scan line 0 being
// the bottom row) at bits, each a row length long, and returns the lines
// written; without bits returns the bitmap's height. 0 on failure: a bad
// context or bitmap, a biSize below 40, a bit count other than 1, 4, 8, 24, a
// compression other than BI_RGB, usage other than DIB_RGB_COLORS, or a start
// at or beyond the height (with bits). The caller's buffers must hold what
// the completed header describes.
int GetDIBits(HDC context, HBITMAP bitmap, unsigned start, unsigned lines, void* bits,
              BITMAPINFO* info, unsigned usage) noexcept;

// A device bitmap of header's size and depth; with CBM_INIT in init its pixels
// come from bits (rows as info describes them, bottom row first), otherwise
// they are 0. 0 on failure: a bad context, a null header or info (or null bits
// with CBM_INIT), sizes or depth outside the limits above, a compression other
// than BI_RGB, usage other than DIB_RGB_COLORS, or no memory.
[[nodiscard]] HBITMAP CreateDIBitmap(HDC context, const BITMAPINFOHEADER* header,
                                     std::uint32_t init, const void* bits, const BITMAPINFO* info,
                                     unsigned usage) noexcept;

} // namespace zebavi
