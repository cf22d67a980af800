#include "imaging/crop.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/color_table.h"
#include "imaging/dib_create.h"
#include "imaging/fill.h"
#include "imaging/rectangles.h"
#include "imaging/transfer.h"

namespace {

constexpr std::int16_t kBlankSize = 10;

void SetEmpty(RECT* r) noexcept {
    SetRect(r, 1, 1, 0, 0);
}

// Index of the first byte in [0, count) that differs from value; count when none.
std::size_t FirstOther(const std::uint8_t* p, std::size_t count, std::uint8_t value) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned same =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        if (same != 0xFFFF) return i + static_cast<unsigned>(__builtin_ctz(~same & 0xFFFF));
    }
#endif
    for (; i < count; ++i)
        if (p[i] != value) return i;
    return count;
}

// Index of the last byte in [0, count) that differs from value; count when none.
std::size_t LastOther(const std::uint8_t* p, std::size_t count, std::uint8_t value) noexcept {
    std::size_t end = count;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (; end >= 16; end -= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end - 16));
        const unsigned same =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        if (same != 0xFFFF)
            return end - 16 + (31 - static_cast<unsigned>(__builtin_clz(~same & 0xFFFF)));
    }
#endif
    while (end > 0) {
        --end;
        if (p[end] != value) return end;
    }
    return count;
}

} // namespace

int DibFindOccupiedRect(HGLOBAL dib, RECT* occupied, HPALETTE palette) noexcept {
    RECT empty;
    SetEmpty(&empty);
    RECT& r = occupied != nullptr ? *occupied : empty;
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
    for (std::int32_t j = 0; j < h && left > 0; ++j) {
        const std::size_t i = FirstOther(row(j), static_cast<std::size_t>(left), background);
        if (i < static_cast<std::size_t>(left)) {
            left = static_cast<std::int32_t>(i);
            if (top < 0) top = j;
        }
    }
    if (top < 0) return 1; // nothing occupied

    // From the bottom up to the top row: the first row with an occupied pixel
    // is the bottom; after it only the columns right of the best right so far.
    std::int32_t right = -1, bottom = -1;
    for (std::int32_t j = h - 1; j >= top && right < w - 1; --j) {
        const std::int32_t from = right + 1;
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
    RECT r;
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
    DibSetColorTable(crop, palette);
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
    RECT r;
    DibFindOccupiedRect(dib, &r, palette);
    DeleteObject(palette);
    return RectIsEmpty(&r) ? 0 : 1;
}
