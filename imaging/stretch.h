// Scaled rectangle transfer between 8-bit packed bitmaps (nearest neighbour).
//
// Scale factors are 32-bit fixed point with 16 fraction bits, source pixels
// per destination pixel: (source size x 65536) / destination size. Clipping
// keeps the scale: what is cut from one rectangle is converted into the other
// rectangle's pixels and cut there too. Rectangles are inclusive, but the
// emptiness test after clipping is the platform's exclusive one, so a
// rectangle left one pixel wide or high transfers nothing.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"
#include "platform/display/gdi_objects.h"

namespace zebavi {

// Transfers the source rectangle (sourceX, sourceY, sourceWidth x
// sourceHeight) into the destination rectangle (x, y, width x height),
// resampling each distinct source row once, under the transfer mode of
// DibCopyRect (low 8 bits; key = the palette's index nearest to white). Only
// 8-bit source and destination are transferred. Nothing changes for a handle
// of 0, a size below 1, an overlap left empty by clipping, other bit counts,
// a bitmap whose header is outside the toolkit's range or claims more than its
// block holds, or a row buffer that cannot be had.
void DibStretchRect(HGLOBAL destination, std::int16_t x, std::int16_t y, std::int16_t width,
                    std::int16_t height, HGLOBAL source, std::int16_t sourceX, std::int16_t sourceY,
                    std::int16_t sourceWidth, std::int16_t sourceHeight, HPALETTE palette,
                    std::uint16_t mode) noexcept;

// Destination pixel i of count receives source pixel (i x scaleX) >> 16; the
// source position follows a 32-bit accumulator, one addition per pixel, and
// nothing past the last sampled pixel is read.
void StretchRow(std::uint16_t count, const std::uint8_t* source, std::uint8_t* buffer,
                std::int32_t scaleX) noexcept;

// Applies the mode to count pixels, the buffer byte standing for the source
// pixel. For XFER_CHECKER, phase 0 begins the row with the key and phase 1
// with the buffer byte.
void CombineRow(std::uint16_t count, std::uint8_t* destination, const std::uint8_t* buffer,
                std::uint8_t mode, std::uint8_t key, std::uint8_t phase) noexcept;

} // namespace zebavi
