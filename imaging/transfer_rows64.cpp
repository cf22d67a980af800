// The rectangle transfer's row engine with 64-pixel groups (AVX-512BW).
//
// Each mode is one operation per group on a byte mask, with no branch on the
// pixels:
//   copy         store s
//   transparent  store s to the lanes where s != key
//   checker      store key or s by a fixed lane pattern (groups start at
//                even pixels, so one pattern serves a whole row)
//   silhouette   store key to the lanes where s != key
//   invert       store 255 - s to the lanes where s != key
//   xor          store d ^ s
// The three keyed modes store under the mask and never read the
// destination: lanes left out are not written at all. A row's last, short
// group is the same operation with the lanes past the row's end masked off:
// those bytes are neither read nor written (masked lanes cannot fault).
// Overlapping spans (a transfer within one bitmap) take the 16-pixel
// kernels, which go pixel by pixel there.
#include "imaging/transfer_rows.h"

#if defined(ZEBAVI_HAVE_AVX512_KERNELS)

#include <immintrin.h>

#include <cstddef>

#include "imaging/row_kernels.h"
#include "imaging/transfer.h"

#define ZEBAVI_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace zebavi {

namespace {

using namespace imaging_kernels;

constexpr __mmask64 kAllLanes = ~__mmask64{0};

// Lanes 0 to left - 1, for a last group of left pixels (1 to 63).
ZEBAVI_AVX512 inline __mmask64 FirstLanes(std::size_t left) noexcept {
    return (__mmask64{1} << left) - 1;
}

ZEBAVI_AVX512 inline __m512i Splat(std::uint8_t value) noexcept {
    return _mm512_set1_epi8(static_cast<char>(value));
}

ZEBAVI_AVX512 inline __m512i Load(const std::uint8_t* p, __mmask64 lanes) noexcept {
    return _mm512_maskz_loadu_epi8(lanes, p);
}

ZEBAVI_AVX512 inline void Store(std::uint8_t* p, __mmask64 lanes, __m512i v) noexcept {
    _mm512_mask_storeu_epi8(p, lanes, v);
}

// The modes that store every lane of a group fetch the source this far ahead
// (a prefetch never faults, past the block's end included). On bitmaps larger
// than the level-2 cache (2048 x 2048) this measured 20 % faster for copy and
// checker and 7 % for xor; it cost up to 10 % on bitmaps that fit (640 x 480) and
// gained nothing for the masked modes, which leave it out.
constexpr std::size_t kFetchDistance = 2048;

// The modes: Group does the lanes of one group, Overlapping a whole row whose
// spans overlap; BeginRow sets a mode's state for a row; kFetchAhead says
// whether the row loop fetches the source ahead.
struct EveryRowAlike {
    void BeginRow(std::uint16_t, std::uint16_t) noexcept {}
};

struct Copy : EveryRowAlike {
    static constexpr bool kFetchAhead = true;
    ZEBAVI_AVX512 void Group(std::uint8_t* d, const std::uint8_t* s,
                             __mmask64 lanes) const noexcept {
        Store(d, lanes, Load(s, lanes));
    }
    void Overlapping(std::uint8_t* d, const std::uint8_t* s, std::size_t n) const noexcept {
        CopyPixels(d, s, n);
    }
};

struct Transparent : EveryRowAlike {
    static constexpr bool kFetchAhead = false;
    std::uint8_t key;
    ZEBAVI_AVX512 void Group(std::uint8_t* d, const std::uint8_t* s,
                             __mmask64 lanes) const noexcept {
        const __m512i v = Load(s, lanes);
        Store(d, _mm512_mask_cmpneq_epi8_mask(lanes, v, Splat(key)), v);
    }
    void Overlapping(std::uint8_t* d, const std::uint8_t* s, std::size_t n) const noexcept {
        TransparentPixels(d, s, n, key);
    }
};

struct Checker {
    static constexpr bool kFetchAhead = true;
    std::uint8_t key;
    std::uint16_t rows;
    bool keyFirst = true;
    void BeginRow(std::uint16_t, std::uint16_t row) noexcept {
        keyFirst = CheckerRowBeginsWithKey(rows, row);
    }
    ZEBAVI_AVX512 void Group(std::uint8_t* d, const std::uint8_t* s,
                             __mmask64 lanes) const noexcept {
        // Even lanes are even pixels of the row: the key's lanes when the row
        // begins with the key.
        const __mmask64 even = 0x5555555555555555u;
        const __mmask64 keyLanes = keyFirst ? even : ~even;
        Store(d, lanes, _mm512_mask_blend_epi8(keyLanes, Load(s, lanes), Splat(key)));
    }
    void Overlapping(std::uint8_t* d, const std::uint8_t* s, std::size_t n) const noexcept {
        CheckerPixels(d, s, n, key, keyFirst);
    }
};

struct Silhouette : EveryRowAlike {
    static constexpr bool kFetchAhead = false;
    std::uint8_t key;
    ZEBAVI_AVX512 void Group(std::uint8_t* d, const std::uint8_t* s,
                             __mmask64 lanes) const noexcept {
        const __m512i k = Splat(key);
        Store(d, _mm512_mask_cmpneq_epi8_mask(lanes, Load(s, lanes), k), k);
    }
    void Overlapping(std::uint8_t* d, const std::uint8_t* s, std::size_t n) const noexcept {
        SilhouettePixels(d, s, n, key);
    }
};

struct Invert : EveryRowAlike {
    static constexpr bool kFetchAhead = false;
    std::uint8_t key;
    ZEBAVI_AVX512 void Group(std::uint8_t* d, const std::uint8_t* s,
                             __mmask64 lanes) const noexcept {
        const __m512i v = Load(s, lanes);
        // 255 - s: as fast as ~s at the least, and as fast in every build
        // (~s as an xor measured 40 % slower under GCC 12).
        Store(d, _mm512_mask_cmpneq_epi8_mask(lanes, v, Splat(key)),
              _mm512_sub_epi8(Splat(255), v));
    }
    void Overlapping(std::uint8_t* d, const std::uint8_t* s, std::size_t n) const noexcept {
        InvertPixels(d, s, n, key);
    }
};

struct Xor : EveryRowAlike {
    static constexpr bool kFetchAhead = true;
    ZEBAVI_AVX512 void Group(std::uint8_t* d, const std::uint8_t* s,
                             __mmask64 lanes) const noexcept {
        Store(d, lanes, _mm512_xor_si512(Load(d, lanes), Load(s, lanes)));
    }
    void Overlapping(std::uint8_t* d, const std::uint8_t* s, std::size_t n) const noexcept {
        XorPixels(d, s, n);
    }
};

template <typename Mode>
ZEBAVI_AVX512 void Rows(std::uint16_t rows, std::size_t n, std::size_t sourceStep,
                        std::size_t destinationStep, const std::uint8_t* s, std::uint8_t* d,
                        Mode mode) noexcept {
    for (std::uint16_t row = 0; row < rows; ++row) {
        mode.BeginRow(rows, row);
        if (Disjoint(d, s, n)) {
            std::size_t i = 0;
            for (; i + 64 <= n; i += 64) {
                if constexpr (Mode::kFetchAhead)
                    _mm_prefetch(reinterpret_cast<const char*>(s + i + kFetchDistance),
                                 _MM_HINT_T0);
                mode.Group(d + i, s + i, kAllLanes);
            }
            if (i < n) mode.Group(d + i, s + i, FirstLanes(n - i));
        } else {
            mode.Overlapping(d, s, n);
        }
        s += sourceStep;
        d += destinationStep;
    }
}

} // namespace

void TransferRows64(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
                    std::uint16_t destinationSkip, const std::uint8_t* source,
                    std::uint8_t* destination, std::uint8_t mode, std::uint8_t key) noexcept {
    const std::size_t n = width;
    const std::size_t sourceStep = n + sourceSkip;
    const std::size_t destinationStep = n + destinationSkip;
    switch (mode) {
    case XFER_TRANSPARENT:
        Rows(rows, n, sourceStep, destinationStep, source, destination, Transparent{{}, key});
        break;
    case XFER_CHECKER:
        Rows(rows, n, sourceStep, destinationStep, source, destination, Checker{key, rows});
        break;
    case XFER_SILHOUETTE:
        Rows(rows, n, sourceStep, destinationStep, source, destination, Silhouette{{}, key});
        break;
    case XFER_INVERT:
        Rows(rows, n, sourceStep, destinationStep, source, destination, Invert{{}, key});
        break;
    case XFER_XOR:
        Rows(rows, n, sourceStep, destinationStep, source, destination, Xor{});
        break;
    default: // XFER_COPY and every other value
        Rows(rows, n, sourceStep, destinationStep, source, destination, Copy{});
        break;
    }
}

} // namespace zebavi

#endif
