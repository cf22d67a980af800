// Rectangle transfer between 8-bit packed bitmaps, with transfer modes.
//
// DibCopyRect clips a rectangle against both bitmaps (inclusive rectangles,
// y = 0 the top row) and hands the rows to TransferRows, which walks them in
// memory order, bottom row of the rectangle first, applying the mode to each
// pixel. Four modes treat one palette index, the key, specially: the index the
// given palette holds nearest to white.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"
#include "platform/display/gdi_objects.h"

namespace zebavi {

// Transfer modes; any value from 6 to 255 copies like XFER_COPY.
inline constexpr std::uint16_t XFER_COPY = 0;        // d = s
inline constexpr std::uint16_t XFER_TRANSPARENT = 1; // d = s where s != key
inline constexpr std::uint16_t XFER_CHECKER = 2;     // key and s by turns
inline constexpr std::uint16_t XFER_SILHOUETTE = 3;  // d = key where s != key
inline constexpr std::uint16_t XFER_INVERT = 4;      // d = 255 - s where s != key
inline constexpr std::uint16_t XFER_XOR = 5;         // d = d ^ s

// Transfers width x height pixels from the source bitmap at (sourceX, sourceY)
// to the destination at (x, y) under the mode, clipping both rectangles
// against their bitmaps (aligned at their top-left corners). Only 8-bit
// source and destination are transferred. Nothing changes for a handle of 0,
// a rectangle wholly outside either bitmap, other bit counts, or a bitmap
// whose header is outside the toolkit's range (negative height or width, rows
// wider than 65504 bits) or claims more than its block holds. The mode is
// reduced to its low 8 bits. reserved is ignored.
void DibCopyRect(HGLOBAL destination, std::int16_t x, std::int16_t y, std::int16_t width,
                 std::int16_t height, HGLOBAL source, std::int16_t sourceX, std::int16_t sourceY,
                 std::int16_t reserved, HPALETTE palette, std::uint16_t mode) noexcept;

// The row engine: rows rows of width pixels (both at least 1), each row's
// start reached from the previous one's end by the skip (row length minus
// width) on each side; the starts are the first pixels of the lowest rows in
// memory. XFER_CHECKER begins the first row with the key, and each later row
// with the key when the rows left, that row included, are even in number.
void TransferRows(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
                  std::uint16_t destinationSkip, const std::uint8_t* source,
                  std::uint8_t* destination, std::uint8_t mode, std::uint8_t key) noexcept;

// The key of the transfer modes: the palette's index nearest to white, as a byte.
[[nodiscard]] std::uint8_t TransferKey(HPALETTE palette) noexcept;

} // namespace zebavi
