#include "imaging/remap_rows.h"

#include <cstddef>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/cpu_features.h"

namespace zebavi {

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

#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
// 32 lookups at once: the table as 16 slices of 16 bytes, each slice looked
// up by the low nibble (pshufb), then the slices chosen by the high nibble's
// four bits in a tree of blends (bit 4 first, bit 7 last).
__attribute__((target("avx2"))) void MapRowsAvx2(std::uint16_t rows, std::size_t bytesPerRow,
                                                 std::uint16_t skip, std::uint8_t* start,
                                                 const std::uint8_t* table) noexcept {
    __m256i slices[16];
    for (int k = 0; k < 16; ++k)
        slices[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    for (std::uint16_t row = 0; row < rows; ++row) {
        std::size_t i = 0;
        for (; i + 32 <= bytesPerRow; i += 32) {
            auto* at = reinterpret_cast<__m256i*>(start + i);
            const __m256i x = _mm256_loadu_si256(at);
            const __m256i index = _mm256_and_si256(x, lowNibble);
            __m256i level[16];
            for (int k = 0; k < 16; ++k)
                level[k] = _mm256_shuffle_epi8(slices[k], index);
            // Bits 4, 5, 6 and 7 of each byte in turn brought to bit 7, where
            // blendv looks (a 16-bit shift: each byte's own bit lands there).
            const __m256i select[4] = {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2),
                                       _mm256_slli_epi16(x, 1), x};
            for (int bit = 0, width = 8; bit < 4; ++bit, width /= 2)
                for (int k = 0; k < width; ++k)
                    level[k] = _mm256_blendv_epi8(level[2 * k], level[2 * k + 1], select[bit]);
            _mm256_storeu_si256(at, level[0]);
        }
        MapBytes(start + i, bytesPerRow - i, table);
        start += bytesPerRow + skip;
    }
}
#endif

void MapRows(std::uint16_t rows, std::size_t bytesPerRow, std::uint16_t skip, std::uint8_t* start,
             const std::uint8_t* table) noexcept {
    if (bytesPerRow == 0) return;
#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
    if (bytesPerRow >= 32 && CpuHasAvx2()) {
        MapRowsAvx2(rows, bytesPerRow, skip, start, table);
        return;
    }
#endif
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

} // namespace zebavi
