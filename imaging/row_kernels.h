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
// When the two spans do not overlap, 16 pixels at a time are done with the
// compiler's vector types (SSE2 on x86-64, at any optimisation level), four
// groups per step. The conditional modes select with masks and store every
// pixel: no branch depends on the pixels, which measured faster than skipping
// groups wholly of key. Overlapping spans (a transfer within one bitmap) go
// pixel by pixel, which keeps the left-to-right order's meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zebavi {

namespace imaging_kernels {

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

inline Bytes16 Load16(const std::uint8_t* p) noexcept {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store16(std::uint8_t* p, Bytes16 v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

inline Bytes16 Splat16(std::uint8_t value) noexcept {
    return Bytes16{} + value;
}

// 0xFF in each lane where a equals b, else 0.
inline Bytes16 Equals(Bytes16 a, Bytes16 b) noexcept {
    return reinterpret_cast<Bytes16>(a == b);
}

inline bool Disjoint(const std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
    return d + n <= s || s + n <= d;
}

// Runs wide(s16, d16) over whole 16-pixel groups when the spans are disjoint,
// then narrow(s, d, i) over the rest (all of it when they overlap).
template <typename Wide, typename Narrow>
inline void ForPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n, Wide wide,
                      Narrow narrow) noexcept {
    std::size_t i = 0;
    if (Disjoint(d, s, n)) {
        for (; i + 64 <= n; i += 64) {
            const Bytes16 a = wide(Load16(s + i), Load16(d + i));
            const Bytes16 b = wide(Load16(s + i + 16), Load16(d + i + 16));
            const Bytes16 c = wide(Load16(s + i + 32), Load16(d + i + 32));
            const Bytes16 e = wide(Load16(s + i + 48), Load16(d + i + 48));
            Store16(d + i, a);
            Store16(d + i + 16, b);
            Store16(d + i + 32, c);
            Store16(d + i + 48, e);
        }
        for (; i + 16 <= n; i += 16)
            Store16(d + i, wide(Load16(s + i), Load16(d + i)));
    }
    for (; i < n; ++i)
        d[i] = narrow(s[i], d[i], i);
}

inline void CopyPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
    if (Disjoint(d, s, n)) {
        std::memcpy(d, s, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) // overlapping: pixel by pixel, as the mode reads
        d[i] = s[i];
}

inline void TransparentPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n,
                              std::uint8_t k) noexcept {
    const Bytes16 key = Splat16(k);
    ForPixels(
        d, s, n,
        [key](Bytes16 sv, Bytes16 dv) noexcept {
            const Bytes16 keyed = Equals(sv, key);
            return (dv & keyed) | (sv & ~keyed);
        },
        [k](std::uint8_t sv, std::uint8_t dv, std::size_t) noexcept { return sv != k ? sv : dv; });
}

// XFER_CHECKER's phase in the rectangle transfer: the first row begins with
// the key, each later row by the parity of the rows left, that one included.
inline bool CheckerRowBeginsWithKey(std::uint16_t rows, std::uint16_t row) noexcept {
    return row == 0 || (rows - row) % 2 == 0;
}

inline void CheckerPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k,
                          bool keyFirst) noexcept {
    const Bytes16 key = Splat16(k);
    // Groups start at even pixels, so one lane pattern serves every group.
    const Bytes16 even = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    const Bytes16 keyLanes = keyFirst ? even : ~even;
    const std::size_t keyParity = keyFirst ? 0 : 1;
    ForPixels(
        d, s, n, [=](Bytes16 sv, Bytes16) noexcept { return (key & keyLanes) | (sv & ~keyLanes); },
        [=](std::uint8_t sv, std::uint8_t, std::size_t i) noexcept {
            return (i & 1) == keyParity ? k : sv;
        });
}

inline void SilhouettePixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n,
                             std::uint8_t k) noexcept {
    const Bytes16 key = Splat16(k);
    ForPixels(
        d, s, n,
        [key](Bytes16 sv, Bytes16 dv) noexcept {
            const Bytes16 keyed = Equals(sv, key);
            return (dv & keyed) | (key & ~keyed);
        },
        [k](std::uint8_t sv, std::uint8_t dv, std::size_t) noexcept { return sv != k ? k : dv; });
}

inline void InvertPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n,
                         std::uint8_t k) noexcept {
    const Bytes16 key = Splat16(k), notKey = ~key;
    ForPixels(
        d, s, n,
        [key, notKey](Bytes16 sv, Bytes16 dv) noexcept {
            // Where sv is the key, ~sv is ~key, so the xor brings back dv.
            const Bytes16 keyed = Equals(sv, key);
            return ~sv ^ ((notKey ^ dv) & keyed);
        },
        [k](std::uint8_t sv, std::uint8_t dv, std::size_t) noexcept {
            return sv != k ? static_cast<std::uint8_t>(~sv) : dv;
        });
}

inline void XorPixels(std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
    ForPixels(
        d, s, n, [](Bytes16 sv, Bytes16 dv) noexcept { return dv ^ sv; },
        [](std::uint8_t sv, std::uint8_t dv, std::size_t) noexcept {
            return static_cast<std::uint8_t>(dv ^ sv);
        });
}

} // namespace imaging_kernels

} // namespace zebavi
