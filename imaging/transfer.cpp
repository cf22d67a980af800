/*
 * Moves a rectangle of 8-bit pixels from one bitmap to another under a transfer mode. DibCopyRect
 * locks both bitmaps, checks their layouts, clips the two rectangles to a common size and turns
 * their corners into pointers. TransferRows takes those pointers and picks a row engine by
 * processor; the 16-pixel engine here picks one pixel kernel per call and runs it row by row. The
 * pointers are valid only while DibCopyRect holds its two locks, which last until it returns.
 */
#include "imaging/transfer.h"

#include <algorithm>

#include "imaging/dib.h"
#include "imaging/dib_lock.h"
#include "imaging/rectangles.h"
#include "imaging/row_kernels.h"
#include "imaging/transfer_rows.h"
#include "platform/display/palette.h"

namespace zebavi {

namespace {

using namespace imaging_kernels;

// Runs kernel(d, s) over each row, stepping both pointers by one row.
template <typename Kernel>
void ForEachRow(std::uint16_t rows, std::size_t sourceStep, std::size_t destinationStep,
                const std::uint8_t* s, std::uint8_t* d, Kernel kernel) noexcept {
    for (std::uint16_t row = 0; row < rows; ++row) {
        // The row number is passed because the checker pattern depends on it; the other kernels
        // ignore it.
        kernel(d, s, row);
        s += sourceStep;
        d += destinationStep;
    }
}

} // namespace

// The nearest match need not be white itself, so a palette without white still yields a key. The
// index is narrowed to a byte to compare with 8-bit pixels.
std::uint8_t TransferKey(HPALETTE palette) noexcept {
    return static_cast<std::uint8_t>(GetNearestPaletteIndex(palette, RGB(255, 255, 255)));
}

void TransferRows(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
                  std::uint16_t destinationSkip, const std::uint8_t* source,
                  std::uint8_t* destination, std::uint8_t mode, std::uint8_t key) noexcept {
#if defined(ZEBAVI_HAVE_AVX512_KERNELS)
    // This test must come before the call: AVX-512 instructions fault on a processor that lacks
    // them.
    if (CpuHasAvx512Bw()) {
        TransferRows64(rows, width, sourceSkip, destinationSkip, source, destination, mode, key);
        return;
    }
#endif
    TransferRows16(rows, width, sourceSkip, destinationSkip, source, destination, mode, key);
}

void TransferRows16(std::uint16_t rows, std::uint16_t width, std::uint16_t sourceSkip,
                    std::uint16_t destinationSkip, const std::uint8_t* source,
                    std::uint8_t* destination, std::uint8_t mode, std::uint8_t key) noexcept {
    const std::size_t n = width;
    // Width plus skip is the full row length. It is held in size_t because two 16-bit values can
    // add up to 131070.
    const std::size_t sourceStep = n + sourceSkip;
    const std::size_t destinationStep = n + destinationSkip;
    // The mode is chosen once; each mode has its own loop.
    switch (mode) {
    case XFER_TRANSPARENT:
        ForEachRow(rows, sourceStep, destinationStep, source, destination,
                   [&](std::uint8_t* d, const std::uint8_t* s, std::uint16_t) noexcept {
                       TransparentPixels(d, s, n, key);
                   });
        break;
    case XFER_CHECKER:
        // With 5 rows, rows 0, 1 and 3 begin with the key and rows 2 and 4 with the source pixel;
        // with 4 rows, the starts simply alternate from the key.
        ForEachRow(rows, sourceStep, destinationStep, source, destination,
                   [&](std::uint8_t* d, const std::uint8_t* s, std::uint16_t row) noexcept {
                       CheckerPixels(d, s, n, key, CheckerRowBeginsWithKey(rows, row));
                   });
        break;
    case XFER_SILHOUETTE:
        ForEachRow(rows, sourceStep, destinationStep, source, destination,
                   [&](std::uint8_t* d, const std::uint8_t* s, std::uint16_t) noexcept {
                       SilhouettePixels(d, s, n, key);
                   });
        break;
    case XFER_INVERT:
        // A source byte of 10 is stored as 245, while a pixel equal to the key leaves the
        // destination as it was.
        ForEachRow(rows, sourceStep, destinationStep, source, destination,
                   [&](std::uint8_t* d, const std::uint8_t* s, std::uint16_t) noexcept {
                       InvertPixels(d, s, n, key);
                   });
        break;
    case XFER_XOR:
        // The key plays no part here, and repeating the transfer with the same source restores the
        // destination.
        ForEachRow(rows, sourceStep, destinationStep, source, destination,
                   [&](std::uint8_t* d, const std::uint8_t* s, std::uint16_t) noexcept {
                       XorPixels(d, s, n);
                   });
        break;
    default: // XFER_COPY and every other value
        ForEachRow(rows, sourceStep, destinationStep, source, destination,
                   [&](std::uint8_t* d, const std::uint8_t* s, std::uint16_t) noexcept {
                       CopyPixels(d, s, n);
                   });
        break;
    }
}

void DibCopyRect(HGLOBAL destination, std::int16_t x, std::int16_t y, std::int16_t width,
                 std::int16_t height, HGLOBAL source, std::int16_t sourceX, std::int16_t sourceY,
                 std::int16_t /*reserved*/, HPALETTE palette, std::uint16_t mode) noexcept {
    // The palette is required in every mode, even for copy and xor, which never look up a key.
    if (destination == 0 || source == 0 || palette == 0) return;
    // Locked source first; the destructors unlock the destination, then the source.
    const DibLock sourceLock(source);
    const DibLock destinationLock(destination);
    DibLayout src{}, dst{};
    // Before any pixel: both headers must fit their blocks.
    if (!sourceLock.CheckLayout(&src) || !destinationLock.CheckLayout(&dst)) return;

    InclusiveRect d, s, bounds;
    // Corners are inclusive: x = 10 with width 5 gives right = 14.
    SetRect(&d, x, y, x + width - 1, y + height - 1);
    SetRect(&s, sourceX, sourceY, sourceX + width - 1, sourceY + height - 1);

    // Clip against the destination: what is cut off at the left or top moves
    // the source's corner by the same amount.
    SetRect(&bounds, 0, 0, dst.width - 1, dst.height - 1);
    // The result replaces bounds, so d still holds the unclipped corner that the next two lines
    // compare and subtract.
    if (!RectIntersect(&bounds, &d, &bounds)) return;
    // Subtracting d.left is enough because the bitmap's edge is 0: x = -3 and sourceX = 10 move
    // s.left to 13.
    if (bounds.left != d.left) s.left = static_cast<std::int16_t>(s.left - d.left);
    if (bounds.top != d.top) s.top = static_cast<std::int16_t>(s.top - d.top);
    d = bounds;

    // Clip against the source the same way.
    SetRect(&bounds, 0, 0, src.width - 1, src.height - 1);
    if (!RectIntersect(&bounds, &s, &bounds)) return;
    // With s.left = -4, a d.left of 20 becomes 24. This must run before s is overwritten.
    if (bounds.left != s.left) d.left = static_cast<std::int16_t>(d.left - s.left);
    if (bounds.top != s.top) d.top = static_cast<std::int16_t>(d.top - s.top);
    s = bounds;

    // The smaller size of the two, both rectangles anchored at their corners.
    const std::int16_t w = std::min<std::int16_t>(static_cast<std::int16_t>(d.right - d.left + 1),
                                                  static_cast<std::int16_t>(s.right - s.left + 1));
    // Cuts at the right or bottom move no corner, so the two sizes can still differ; taking the
    // smaller keeps both rectangles within their clipped edges.
    const std::int16_t h = std::min<std::int16_t>(static_cast<std::int16_t>(d.bottom - d.top + 1),
                                                  static_cast<std::int16_t>(s.bottom - s.top + 1));
    d.right = static_cast<std::int16_t>(d.left + w - 1);
    d.bottom = static_cast<std::int16_t>(d.top + h - 1);
    s.right = static_cast<std::int16_t>(s.left + w - 1);
    s.bottom = static_cast<std::int16_t>(s.top + h - 1);
    if (RectIsEmpty(&d) || RectIsEmpty(&s)) return;
    // Both rectangles now lie inside their bitmaps (a corner that would wrap
    // past 16 bits belongs to a rectangle already found empty above).

    if (src.bitCount != 8 || dst.bitCount != 8) return;
    // Rows are stored bottom-up, so the rectangle's last row comes first in memory. With biHeight
    // 100, top 10 and h 20, that is y = 29, which lies 70 rows after the start of the pixels.
    const BITMAPINFOHEADER* sh = sourceLock.Header();
    const BITMAPINFOHEADER* dh = destinationLock.Header();
    // The first pixel of each rectangle's bottom row, the lowest in memory.
    const std::uint8_t* sourceStart =
        sourceLock.Bytes() + src.pixelOffset + s.left +
        std::uint32_t(sh->biHeight - (s.top + h)) * std::uint32_t{src.rowLength};
    std::uint8_t* destinationStart =
        destinationLock.Bytes() + dst.pixelOffset + d.left +
        std::uint32_t(dh->biHeight - (d.top + h)) * std::uint32_t{dst.rowLength};

    // The reduction comes before the key test, so a mode of 0x0101 acts as XFER_TRANSPARENT and
    // also gets its key.
    const auto byteMode = static_cast<std::uint8_t>(mode);
    const std::uint8_t key =
        byteMode >= XFER_TRANSPARENT && byteMode <= XFER_INVERT ? TransferKey(palette) : 0;
    // The skip covers both the pixels beside the rectangle and the row's padding: a row length of
    // 104 and w = 20 give 84.
    TransferRows(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(w),
                 static_cast<std::uint16_t>(src.rowLength - w),
                 static_cast<std::uint16_t>(dst.rowLength - w), sourceStart, destinationStart,
                 byteMode, key);
}

} // namespace zebavi
