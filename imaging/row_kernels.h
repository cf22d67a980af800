// Pixel loops of the transfer modes, one per mode, shared by the rectangle
// transfer (TransferRows) and the scaled transfer (CombineRow).
//
// Each loop applies its mode to n pixels from left to right, d being the
// destination and s the source pixel under it, k the key:
//   copy         d = s
//   transparent  d = s where s != k
//   checker      d = k and d = s by turns, beginning with k when keyFirst
//   silhouette   d = k where s != k
//   invert       d = ~s where s != k
//   xor          d = d ^ s
// The loops are plain so that the compiler vectorises them; the conditional
// modes store every pixel, choosing the old value where nothing changes, which
// keeps them free of branches. They keep the left-to-right order's meaning
// when source and destination overlap (the compiler checks for overlap
// before it vectorises).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace imaging_kernels {

inline void CopyPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
    if (d + n <= s || s + n <= d) {
        std::memcpy(d, s, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) // overlapping: pixel by pixel, as the mode reads
        d[i] = s[i];
}

inline void TransparentPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n,
                              std::uint8_t k) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t v = s[i];
        d[i] = v != k ? v : d[i];
    }
}

inline void CheckerPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k,
                          bool keyFirst) noexcept {
    const std::size_t keyParity = keyFirst ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i)
        d[i] = (i & 1) == keyParity ? k : s[i];
}

inline void SilhouettePixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n,
                             std::uint8_t k) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        d[i] = s[i] != k ? k : d[i];
}

inline void InvertPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n,
                         std::uint8_t k) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t v = s[i];
        d[i] = v != k ? static_cast<std::uint8_t>(~v) : d[i];
    }
}

inline void XorPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        d[i] ^= s[i];
}

} // namespace imaging_kernels
