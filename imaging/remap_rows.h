// Row routines that rewrite 4-bit and 8-bit pixels in place.
//
// Each visits `rows` rows of B bytes from `start`, B = width for 8-bit pixels
// and (width + 1) / 2 for 4-bit pixels (the left pixel in the high nibble, so
// with an odd width the last byte's second pixel is visited too), stepping on
// by `skip` bytes after each row. With 0 rows or a width of 0 nothing is visited.
//
// The 4-bit routines keep every index to 4 bits: a table entry or a new index
// above 15 is stored as its low 4 bits and never reaches the neighbouring pixel.
#pragma once

#include <cstdint>

namespace zebavi {

// b = table[b]. The table has 256 entries.
void RemapPixels8(std::uint16_t rows, std::uint16_t width, std::uint16_t skip, std::uint8_t* start,
                  const std::uint8_t* table) noexcept;

// Each nibble n becomes table[n] (low 4 bits). The table has 16 entries.
void RemapPixels4(std::uint16_t rows, std::uint16_t width, std::uint16_t skip, std::uint8_t* start,
                  const std::uint8_t* table) noexcept;

// Bytes equal to oldIndex become newIndex.
void ReplacePixels8(std::uint16_t rows, std::uint16_t width, std::uint16_t skip,
                    std::uint8_t* start, std::uint8_t oldIndex, std::uint8_t newIndex) noexcept;

// Each nibble equal to oldIndex becomes the low 4 bits of newIndex, each nibble
// tested on its own. An oldIndex above 15 matches no nibble.
void ReplacePixels4(std::uint16_t rows, std::uint16_t width, std::uint16_t skip,
                    std::uint8_t* start, std::uint8_t oldIndex, std::uint8_t newIndex) noexcept;

} // namespace zebavi
