#include "imaging/crop.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/color_table.h"
#include "imaging/cpu_features.h"
#include "imaging/dib_create.h"
#include "imaging/dib_lock.h"
#include "imaging/fill.h"
#include "imaging/rectangles.h"
#include "imaging/transfer.h"

namespace zebavi {

namespace {

constexpr std::int16_t kBlankSize = 10;

void SetEmpty(InclusiveRect* r) noexcept {
    SetRect(r, 1, 1, 0, 0);
}

// Scalar ends of the searches below.
std::size_t FirstOtherScalar(const std::uint8_t* p, std::size_t from, std::size_t count,
                             std::uint8_t value) noexcept {
    for (std::size_t i = from; i < count; ++i)
        if (p[i] != value) return i;
    return count;
}

std::size_t LastOtherScalar(const std::uint8_t* p, std::size_t end, std::size_t count,
                            std::uint8_t value) noexcept {
    while (end > 0) {
        --end;
        if (p[end] != value) return end;
    }
    return count;
}

#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
// 128 bytes per step: four compares folded into one "all equal" test; the
// 32-byte piece that differs is looked for only once the test fails.
__attribute__((target("avx2"))) inline bool Same128(const std::uint8_t* p,
                                                    __m256i wanted) noexcept {
    const auto* v = reinterpret_cast<const __m256i*>(p);
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(v), wanted);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), wanted);
    const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 2), wanted);
    const __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 3), wanted);
    const __m256i all = _mm256_and_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, d));
    return static_cast<unsigned>(_mm256_movemask_epi8(all)) == 0xFFFFFFFFu;
}

// Bit i set where byte i of the 32 at p equals wanted.
__attribute__((target("avx2"))) inline unsigned Same32(const std::uint8_t* p,
                                                       __m256i wanted) noexcept {
    return static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), wanted)));
}

__attribute__((target("avx2"))) std::size_t FirstOtherAvx2(const std::uint8_t* p, std::size_t count,
                                                           std::uint8_t value) noexcept {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
    std::size_t i = 0;
    while (i + 128 <= count && Same128(p + i, wanted))
        i += 128;
    for (; i + 32 <= count; i += 32) {
        const unsigned same = Same32(p + i, wanted);
        if (same != 0xFFFFFFFFu) return i + static_cast<unsigned>(__builtin_ctz(~same));
    }
    if (i < count) {
        // The last 32 bytes, overlapping bytes already found equal (count >= 32).
        const unsigned same = Same32(p + count - 32, wanted);
        if (same != 0xFFFFFFFFu) return count - 32 + static_cast<unsigned>(__builtin_ctz(~same));
    }
    return count;
}

__attribute__((target("avx2"))) std::size_t LastOtherAvx2(const std::uint8_t* p, std::size_t count,
                                                          std::uint8_t value) noexcept {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(value));
    std::size_t end = count;
    while (end >= 128 && Same128(p + end - 128, wanted))
        end -= 128;
    for (; end >= 32; end -= 32) {
        const unsigned same = Same32(p + end - 32, wanted);
        if (same != 0xFFFFFFFFu) return end - 1 - static_cast<unsigned>(__builtin_clz(~same));
    }
    if (end > 0) {
        // The first 32 bytes, overlapping bytes already found equal (count >= 32).
        const unsigned same = Same32(p, wanted);
        if (same != 0xFFFFFFFFu) return 31 - static_cast<unsigned>(__builtin_clz(~same));
    }
    return count;
}
#endif

// Index of the first byte in [0, count) that differs from value; count when none.
std::size_t FirstOther(const std::uint8_t* p, std::size_t count, std::uint8_t value) noexcept {
#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
    if (count >= 32 && CpuHasAvx2()) return FirstOtherAvx2(p, count, value);
#endif
    return FirstOtherScalar(p, 0, count, value);
}

// Index of the last byte in [0, count) that differs from value; count when none.
std::size_t LastOther(const std::uint8_t* p, std::size_t count, std::uint8_t value) noexcept {
#if defined(ZEBAVI_HAVE_AVX2_KERNELS)
    if (count >= 32 && CpuHasAvx2()) return LastOtherAvx2(p, count, value);
#endif
    return LastOtherScalar(p, count, count, value);
}

} // namespace

int DibFindOccupiedRect(HGLOBAL dib, InclusiveRect* occupied, HPALETTE palette) noexcept {
    InclusiveRect empty;
    SetEmpty(&empty);
    InclusiveRect& r = occupied != nullptr ? *occupied : empty;
    SetEmpty(&r);
    if (dib == 0 || palette == 0) return 0;
    DibLock lock(dib);
    DibLayout layout;
    if (!lock.CheckLayout(&layout)) return 0;
    if (layout.bitCount != 8) return 1;

    const auto background =
        static_cast<std::uint8_t>(GetNearestPaletteIndex(palette, RGB(255, 255, 255)));
    const std::int32_t w = static_cast<std::uint16_t>(layout.width);
    const std::int32_t h = static_cast<std::uint16_t>(layout.height);
    const std::uint8_t* pixels = lock.Bytes() + layout.pixelOffset;
    const std::uint32_t rowLength = layout.rowLength;
    // Image row j (from the top) is stored at row biHeight - 1 - j.
    const std::int64_t lastStored = std::int64_t{lock.Header()->biHeight} - 1;
    auto row = [&](std::int32_t j) noexcept {
        return pixels + static_cast<std::size_t>(lastStored - j) * rowLength;
    };

    // From the top: the first row with an occupied pixel is the top; after it
    // only the columns left of the best left so far can lower it.
    std::int32_t left = w, top = -1;
    std::int32_t firstRow = 0, lastRow = h - 1;
    if (rowLength == static_cast<std::uint32_t>(w) && lastStored == h - 1) {
        // Rows end to end without alignment bytes, the bottom row first in
        // memory: one forward search finds the bottom row or nothing, and one
        // backward search from the end down to it finds the top row. Rows
        // outside the two are background and are not read again.
        const std::size_t area = std::size_t(w) * static_cast<std::size_t>(h);
        const std::size_t lowest = FirstOther(pixels, area, background);
        if (lowest == area) return 1; // nothing occupied
        const std::size_t highest = lowest + LastOther(pixels + lowest, area - lowest, background);
        lastRow = h - 1 - static_cast<std::int32_t>(lowest / rowLength);
        firstRow = h - 1 - static_cast<std::int32_t>(highest / rowLength);
    }
    for (std::int32_t j = firstRow; j <= lastRow && left > 0; ++j) {
        const std::size_t i = FirstOther(row(j), static_cast<std::size_t>(left), background);
        if (i < static_cast<std::size_t>(left)) {
            left = static_cast<std::int32_t>(i);
            if (top < 0) top = j;
        }
    }
    if (top < 0) return 1; // nothing occupied

    // From the bottom up to the top row: the first row with an occupied pixel
    // is the bottom; after it only the columns right of the best right so far.
    // Columns left of `left` were found clear in every row below the top.
    std::int32_t right = -1, bottom = -1;
    for (std::int32_t j = lastRow; j >= top && right < w - 1; --j) {
        const std::int32_t from = right + 1 > left ? right + 1 : left;
        const std::size_t span = static_cast<std::size_t>(w - from);
        const std::size_t i = LastOther(row(j) + from, span, background);
        if (i < span) {
            right = from + static_cast<std::int32_t>(i);
            if (bottom < 0) bottom = j;
        }
    }
    SetRect(&r, left, top, right, bottom);
    return 1;
}

HGLOBAL DibCropWithPalette(HGLOBAL dib, HPALETTE palette, std::int16_t* origin) noexcept {
    if (dib == 0) return 0;
    InclusiveRect r;
    if (DibFindOccupiedRect(dib, &r, palette) == 0 && palette != 0) return 0; // refused source
    const bool blank = RectIsEmpty(&r) != 0;
    const std::int16_t x = blank ? 0 : r.left;
    const std::int16_t y = blank ? 0 : r.top;
    if (origin != nullptr) {
        origin[0] = x;
        origin[1] = y;
    }
    const std::int16_t w = blank ? kBlankSize : static_cast<std::int16_t>(r.right - r.left + 1);
    const std::int16_t h = blank ? kBlankSize : static_cast<std::int16_t>(r.bottom - r.top + 1);
    const HGLOBAL crop = DibCreate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    if (crop == 0) return 0;
    // A colour table that could not be set (no memory for its copy) would
    // leave the crop's colours undefined: no crop rather than a wrong one.
    if (DibSetColorTable(crop, palette) == 0) {
        GlobalFree(crop);
        return 0;
    }
    DibFill(crop, palette, 1);
    if (!blank) DibCopyRect(crop, 0, 0, w, h, dib, x, y, 0, palette, XFER_COPY);
    return crop;
}

HGLOBAL DibCrop(HGLOBAL dib, std::int16_t* origin) noexcept {
    const HPALETTE palette = DibCreatePalette(dib, 0);
    if (palette == 0) return 0;
    const HGLOBAL crop = DibCropWithPalette(dib, palette, origin);
    DeleteObject(palette);
    return crop;
}

int DibIsOccupied(HGLOBAL dib) noexcept {
    const HPALETTE palette = DibCreatePalette(dib, 0);
    if (palette == 0) return 0;
    InclusiveRect r;
    DibFindOccupiedRect(dib, &r, palette);
    DeleteObject(palette);
    return RectIsEmpty(&r) ? 0 : 1;
}

} // namespace zebavi
