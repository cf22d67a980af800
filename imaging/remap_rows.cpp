#include "imaging/remap_rows.h"

#include <cstddef>
#include <cstring>

namespace {

// One table lookup per byte; eight bytes at a time through a register, so
// the loads and stores are wide and the lookups can overlap.
void MapBytes(std::uint8_t* p, std::size_t count, const std::uint8_t* table) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t in;
        std::memcpy(&in, p + i, 8);
        std::uint64_t out = 0;
        for (int k = 0; k < 8; ++k)
            out |= std::uint64_t{table[(in >> (8 * k)) & 0xFF]} << (8 * k);
        std::memcpy(p + i, &out, 8);
    }
    for (; i < count; ++i)
        p[i] = table[p[i]];
}

void MapRows(std::uint16_t rows, std::size_t bytesPerRow, std::uint16_t skip, std::uint8_t* start,
             const std::uint8_t* table) noexcept {
    if (bytesPerRow == 0) return;
    for (std::uint16_t row = 0; row < rows; ++row) {
        MapBytes(start, bytesPerRow, table);
        start += bytesPerRow + skip;
    }
}

// A byte table that does to both nibbles of a byte what `nibble` says.
void BuildNibbleTable(std::uint8_t (&bytes)[256], const std::uint8_t (&nibble)[16]) noexcept {
    for (int b = 0; b < 256; ++b)
        bytes[b] = static_cast<std::uint8_t>((nibble[b >> 4] << 4) | nibble[b & 15]);
}

} // namespace

void RemapPixels8(std::uint16_t rows, std::uint16_t width, std::uint16_t skip, std::uint8_t* start,
                  const std::uint8_t* table) noexcept {
    MapRows(rows, width, skip, start, table);
}

void RemapPixels4(std::uint16_t rows, std::uint16_t width, std::uint16_t skip, std::uint8_t* start,
                  const std::uint8_t* table) noexcept {
    std::uint8_t nibble[16];
    for (int n = 0; n < 16; ++n)
        nibble[n] = table[n] & 0x0F;
    std::uint8_t bytes[256];
    BuildNibbleTable(bytes, nibble);
    MapRows(rows, (std::size_t{width} + 1) / 2, skip, start, bytes);
}

void ReplacePixels8(std::uint16_t rows, std::uint16_t width, std::uint16_t skip,
                    std::uint8_t* start, std::uint8_t oldIndex, std::uint8_t newIndex) noexcept {
    if (width == 0) return;
    for (std::uint16_t row = 0; row < rows; ++row) {
        for (std::uint16_t i = 0; i < width; ++i)
            start[i] = start[i] == oldIndex ? newIndex : start[i];
        start += std::size_t{width} + skip;
    }
}

void ReplacePixels4(std::uint16_t rows, std::uint16_t width, std::uint16_t skip,
                    std::uint8_t* start, std::uint8_t oldIndex, std::uint8_t newIndex) noexcept {
    std::uint8_t nibble[16];
    for (int n = 0; n < 16; ++n)
        nibble[n] = n == oldIndex ? (newIndex & 0x0F) : static_cast<std::uint8_t>(n);
    std::uint8_t bytes[256];
    BuildNibbleTable(bytes, nibble);
    MapRows(rows, (std::size_t{width} + 1) / 2, skip, start, bytes);
}
