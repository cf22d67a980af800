#include "imaging/stretch.h"

#include <cstring>

#include "imaging/dib.h"
#include "imaging/dib_lock.h"
#include "imaging/rectangles.h"
#include "imaging/row_kernels.h"
#include "imaging/transfer.h"
#include "platform/base/locked_block.h"
#include "platform/display/rect.h"

namespace zebavi {

namespace {

using namespace imaging_kernels;

std::int16_t Low16(std::int32_t value) noexcept {
    return static_cast<std::int16_t>(value);
}

// n destination pixels in source pixels: the 32-bit product n x scale
// (wrapping as 32-bit arithmetic does), shifted right by 16, low 16 bits.
std::int16_t SourceCount(std::int16_t n, std::int32_t scale) noexcept {
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) *
                                                   static_cast<std::uint32_t>(scale));
    return Low16(product >> 16);
}

// n source pixels in destination pixels: (n x 65536) / scale in 32 bits,
// truncated toward zero, low 16 bits. scale is at least 1.
std::int16_t DestinationCount(std::int16_t n, std::int32_t scale) noexcept {
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) << 16);
    return Low16(shifted / scale);
}

std::int32_t Scale(std::int16_t sourceSize, std::int16_t destinationSize) noexcept {
    return (std::int32_t{sourceSize} * 65536) / destinationSize;
}

// The scaled transfer clips and tests its inclusive corners with the
// platform's exclusive routines, as it is defined to: an overlap one column
// or row wide clips to nothing, and a rectangle one pixel wide counts as
// empty. These two say so wherever that happens.
InclusiveRect PlatformIntersect(const InclusiveRect& a, const InclusiveRect& b) noexcept {
    const RECT pa = AsPlatformRect(a), pb = AsPlatformRect(b);
    RECT overlap;
    IntersectRect(&overlap, &pa, &pb);
    return FromPlatformRect(overlap);
}

bool PlatformIsEmpty(const InclusiveRect& r) noexcept {
    const RECT p = AsPlatformRect(r);
    return IsRectEmpty(&p) != 0;
}

// Inside a bitmap of width x height pixels and not empty by IsRectEmpty.
bool InsideAndNotEmpty(const InclusiveRect& r, std::int16_t width, std::int16_t height) noexcept {
    return r.left >= 0 && r.top >= 0 && r.right < width && r.bottom < height && !PlatformIsEmpty(r);
}

} // namespace

void StretchRow(std::uint16_t count, const std::uint8_t* source, std::uint8_t* buffer,
                std::int32_t scaleX) noexcept {
    const auto step = static_cast<std::uint32_t>(scaleX);
    // The common exact factors have vector loops; they sample the very pixels
    // that the accumulator would.
    if (step == 0x10000u) {
        std::memcpy(buffer, source, count);
        return;
    }
    std::uint32_t i = 0;
    if (step == 0x8000u) { // twice as wide: 16 source pixels give 32
        for (; i + 32 <= count; i += 32) {
            const Bytes16 v = Load16(source + i / 2);
            Store16(buffer + i,
                    __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
            Store16(buffer + i + 16, __builtin_shufflevector(v, v, 8, 8, 9, 9, 10, 10, 11, 11, 12,
                                                             12, 13, 13, 14, 14, 15, 15));
        }
        for (; i < count; ++i)
            buffer[i] = source[i >> 1];
        return;
    }
    if (step == 0x20000u) { // half as wide: 32 source pixels give 16
        // The group's last source byte lies before the next sampled pixel, so
        // the last group is left to the plain loop: nothing past the last
        // sampled pixel is read.
        for (; i + 16 < count; i += 16) {
            const Bytes16 a = Load16(source + 2 * i), b = Load16(source + 2 * i + 16);
            Store16(buffer + i, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20,
                                                        22, 24, 26, 28, 30));
        }
        for (; i < count; ++i)
            buffer[i] = source[2 * i];
        return;
    }
    // Any other factor: eight samples gathered, then stored at once, so that a
    // row buffer lying a multiple of 4 KiB from the source row (which the
    // heap's placement decides) does not stall every load behind a store.
    std::uint32_t position = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint8_t samples[8];
        for (std::uint8_t& sample : samples) {
            sample = source[position >> 16];
            position += step;
        }
        std::memcpy(buffer + i, samples, sizeof samples);
    }
    for (; i < count; ++i) {
        buffer[i] = source[position >> 16];
        position += step;
    }
}

void CombineRow(std::uint16_t count, std::uint8_t* destination, const std::uint8_t* buffer,
                std::uint8_t mode, std::uint8_t key, std::uint8_t phase) noexcept {
    switch (mode) {
    case XFER_TRANSPARENT:
        TransparentPixels(destination, buffer, count, key);
        break;
    case XFER_CHECKER:
        CheckerPixels(destination, buffer, count, key, phase == 0);
        break;
    case XFER_SILHOUETTE:
        SilhouettePixels(destination, buffer, count, key);
        break;
    case XFER_INVERT:
        InvertPixels(destination, buffer, count, key);
        break;
    case XFER_XOR:
        XorPixels(destination, buffer, count);
        break;
    default:
        CopyPixels(destination, buffer, count);
        break;
    }
}

void DibStretchRect(HGLOBAL destination, std::int16_t x, std::int16_t y, std::int16_t width,
                    std::int16_t height, HGLOBAL source, std::int16_t sourceX, std::int16_t sourceY,
                    std::int16_t sourceWidth, std::int16_t sourceHeight, HPALETTE palette,
                    std::uint16_t mode) noexcept {
    if (destination == 0 || source == 0 || palette == 0) return;
    // The scale divides by the destination sizes and clipping by the scales.
    if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1) return;
    std::int32_t scaleX = Scale(sourceWidth, width);
    std::int32_t scaleY = Scale(sourceHeight, height);

    // Locked source first; the destructors unlock the destination, then the source.
    const DibLock sourceLock(source);
    const DibLock destinationLock(destination);
    DibLayout src{}, dst{};
    if (!sourceLock.CheckLayout(&src) || !destinationLock.CheckLayout(&dst)) return;

    std::int16_t w = width, h = height, sw = sourceWidth, sh = sourceHeight;
    InclusiveRect d, s, b;
    SetRect(&d, x, y, x + width - 1, y + height - 1);
    SetRect(&s, sourceX, sourceY, sourceX + sourceWidth - 1, sourceY + sourceHeight - 1);

    // Clip the destination; each cut, in source pixels, comes off the source.
    SetRect(&b, 0, 0, dst.width - 1, dst.height - 1);
    b = PlatformIntersect(d, b);
    if (d.left != b.left) {
        const std::int16_t t = SourceCount(Low16(-d.left), scaleX);
        s.left = Low16(s.left + t);
        sw = Low16(sw - t);
        w = Low16(w + d.left);
    }
    if (d.top != b.top) {
        const std::int16_t t = SourceCount(Low16(-d.top), scaleY);
        s.top = Low16(s.top + t);
        sh = Low16(sh - t);
        h = Low16(h + d.top);
    }
    if (d.right != b.right) {
        const std::int16_t cut = Low16(d.right - b.right);
        const std::int16_t t = SourceCount(cut, scaleX);
        s.right = Low16(s.right - t);
        sw = Low16(sw - t);
        w = Low16(w - cut);
    }
    if (d.bottom != b.bottom) {
        const std::int16_t cut = Low16(d.bottom - b.bottom);
        const std::int16_t t = SourceCount(cut, scaleY);
        s.bottom = Low16(s.bottom - t);
        sh = Low16(sh - t);
        h = Low16(h - cut);
    }
    d = b;

    // Clip the source; each cut, in destination pixels, comes off the destination.
    SetRect(&b, 0, 0, src.width - 1, src.height - 1);
    b = PlatformIntersect(s, b);
    if (s.left != b.left) {
        const std::int16_t t = DestinationCount(Low16(-s.left), scaleX);
        d.left = Low16(d.left + t);
        w = Low16(w - t);
        sw = Low16(sw + s.left);
    }
    if (s.top != b.top) {
        const std::int16_t t = DestinationCount(Low16(-s.top), scaleY);
        d.top = Low16(d.top + t);
        h = Low16(h - t);
        sh = Low16(sh + s.top);
    }
    if (s.right != b.right) {
        const std::int16_t cut = Low16(s.right - b.right);
        const std::int16_t t = DestinationCount(cut, scaleX);
        d.right = Low16(d.right - t);
        w = Low16(w - t);
        sw = Low16(sw - cut);
    }
    if (s.bottom != b.bottom) {
        const std::int16_t cut = Low16(s.bottom - b.bottom);
        const std::int16_t t = DestinationCount(cut, scaleY);
        d.bottom = Low16(d.bottom - t);
        h = Low16(h - t);
        sh = Low16(sh - cut);
    }
    s = b;

    s.right = Low16(s.left + sw - 1);
    s.bottom = Low16(s.top + sh - 1);
    d.right = Low16(d.left + w - 1);
    d.bottom = Low16(d.top + h - 1);
    if (PlatformIsEmpty(d) || PlatformIsEmpty(s)) return;
    // Extreme corners (such as x = -32768, whose negation wraps in 16 bits)
    // can carry a rectangle out of its bitmap; such a call is refused.
    if (!InsideAndNotEmpty(d, dst.width, dst.height) ||
        !InsideAndNotEmpty(s, src.width, src.height))
        return;

    scaleX = Scale(sw, w);
    scaleY = Scale(sh, h);
    if (src.bitCount != 8 || dst.bitCount != 8) return;

    const LockedBlock buffer =
        LockedBlock::Own(GlobalAlloc(GHND, static_cast<std::uint16_t>(w))); // the row buffer
    if (!buffer) return;
    const auto byteMode = static_cast<std::uint8_t>(mode);
    const std::uint8_t key =
        byteMode >= XFER_TRANSPARENT && byteMode <= XFER_INVERT ? TransferKey(palette) : 0;

    const std::int32_t sourceHeightRows = sourceLock.Header()->biHeight;
    const std::int32_t destinationHeightRows = destinationLock.Header()->biHeight;
    const std::uint8_t* sourcePixels = sourceLock.Bytes() + src.pixelOffset + s.left;
    std::uint8_t* destinationPixels = destinationLock.Bytes() + dst.pixelOffset + d.left;
    const auto count = static_cast<std::uint16_t>(w);
    std::int32_t lastSourceRow = -1;
    // Destination rows from the top of the rectangle down; a source row is
    // resampled only when it changes.
    for (std::int32_t row = 0; row < h; ++row) {
        const auto sourceRow = static_cast<std::int32_t>(
            (static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(scaleY)) >> 16);
        if (sourceRow != lastSourceRow) {
            const std::uint32_t offset =
                std::uint32_t(sourceHeightRows - (s.top + sourceRow) - 1) * src.rowLength;
            StretchRow(count, sourcePixels + offset, buffer.Bytes(), scaleX);
            lastSourceRow = sourceRow;
        }
        const std::uint32_t offset =
            std::uint32_t(destinationHeightRows - (d.top + row) - 1) * dst.rowLength;
        CombineRow(count, destinationPixels + offset, buffer.Bytes(), byteMode, key,
                   static_cast<std::uint8_t>(row & 1));
    }
}

} // namespace zebavi
