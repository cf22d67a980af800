/*
 * Turns device bitmaps into packed bitmaps and back, using a scope object that holds the screen's
 * context with the palette realised in it. Towards a packed bitmap, GetDIBits runs twice: first
 * without a pixel buffer to complete the header, then, once the block has grown to fit, to write
 * the rows. The way back checks the layout and hands the locked header and pixels to
 * CreateDIBitmap. The caller owns the result in both directions.
 */
#include "imaging/dib_convert.h"

#include <cstring>

#include "imaging/dib_lock.h"
#include "platform/base/locked_block.h"

namespace zebavi {

namespace {

// Holds the screen's context with a palette selected and realised; selects
// the previous palette back and releases the context when it goes.
class ScreenContext {
  public:
    explicit ScreenContext(HPALETTE palette) noexcept : context_(GetDC(0)) {
        if (context_ == 0 || palette == 0) return;
        // The earlier palette is kept so that the destructor can select it back before it releases
        // the context; if it stays 0, that step is skipped.
        previous_ = SelectPalette(context_, palette, 0);
        RealizePalette(context_);
    }
    ~ScreenContext() {
        if (context_ == 0) return;
        if (previous_ != 0) SelectPalette(context_, previous_, 0);
        ReleaseDC(0, context_);
    }
    // A copy would release the same context a second time.
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    [[nodiscard]] HDC Get() const noexcept { return context_; }

  private:
    HDC context_;
    HPALETTE previous_ = 0;
};

// Copies the header out under a short lock of its own, so no pointer into the block is left when
// the caller resizes it. A block that cannot be locked gives a header of zeros.
BITMAPINFOHEADER HeaderOf(HGLOBAL block) noexcept {
    BITMAPINFOHEADER header{};
    if (const LockedBlock bytes = LockedBlock::Borrow(block))
        std::memcpy(&header, bytes.As(), sizeof header);
    return header;
}

} // namespace

HGLOBAL DibFromBitmap(HBITMAP bitmap, std::uint32_t compression, std::uint16_t bitCount,
                      HPALETTE palette) noexcept {
    if (bitmap == 0) return 0;
    if (palette == 0) palette = GetStockObject(DEFAULT_PALETTE);
    BITMAP description{};
    if (GetObject(bitmap, sizeof description, &description) != sizeof description) return 0;
    if (bitCount == 0)
        bitCount = static_cast<std::uint16_t>(description.bmPlanes * description.bmBitsPixel);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = description.bmWidth;
    header.biHeight = description.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;

    ScreenContext screen(palette);
    if (screen.Get() == 0) return 0;
    // biClrUsed is still 0 here, so the bit count alone decides the room for colours: 8 bits need
    // 256 entries of 4 bytes, 1064 bytes with the header.
    HGLOBAL block = GlobalAlloc(GHND, sizeof header + DibColorTableSize(&header));
    if (block == 0) return 0;
    if (const LockedBlock info = LockedBlock::Borrow(block)) {
        std::memcpy(info.As(), &header, sizeof header);
        GetDIBits(screen.Get(), bitmap, 0, static_cast<std::uint16_t>(description.bmHeight),
                  nullptr, info.As<BITMAPINFO>(), DIB_RGB_COLORS);
    }
    header = HeaderOf(block);

    // Room for the rows: the completed biSizeImage, or the uncompressed size
    // (half as much again for compressed rows) when the platform left it 0.
    std::uint32_t imageSize = header.biSizeImage;
    if (imageSize == 0) {
        const auto width =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(description.bmWidth));
        const auto height =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(description.bmHeight));
        // For 10 x 4 pixels at 4 bits, 40 + 31 = 71 holds 2 units, so a row is 8 bytes and the
        // image 32, or 48 when compressed.
        imageSize = (width * bitCount + 31) / 32 * 4 * height;
        if (compression != 0) imageSize = imageSize * 3 / 2;
    }
    const std::uint64_t pixelOffset = std::uint64_t{header.biSize} + DibColorTableSize(&header);
    const std::uint64_t total = pixelOffset + imageSize;
    // The 64-bit total lets a size beyond 32 bits be refused instead of wrapping to a small block.
    // A failed reallocation leaves the old block allocated, so it still has to be freed.
    if (total > 0xFFFFFFFFu ||
        GlobalReAlloc(block, static_cast<std::uint32_t>(total), GMEM_ZEROINIT) == 0) {
        GlobalFree(block);
        return 0;
    }
    int lines = 0;
    // Locked afresh, because resizing may have moved the block.
    if (const LockedBlock bytes = LockedBlock::Borrow(block)) {
        lines = GetDIBits(screen.Get(), bitmap, 0, static_cast<std::uint16_t>(description.bmHeight),
                          bytes.Bytes() + pixelOffset, bytes.As<BITMAPINFO>(), DIB_RGB_COLORS);
    }
    // Also reached with 0 when the lock failed, since lines is then never set.
    if (lines == 0) {
        GlobalFree(block);
        return 0;
    }
    return block;
}

HBITMAP DibToBitmap(HGLOBAL dib, HPALETTE palette) noexcept {
    if (dib == 0) return 0;
    DibLock lock(dib);
    DibLayout layout;
    if (!lock.CheckLayout(&layout)) return 0;
    // Palette 0 selects nothing here, unlike DibFromBitmap, which puts the stock palette in its
    // place.
    ScreenContext screen(palette);
    if (screen.Get() == 0) return 0;
    return CreateDIBitmap(screen.Get(), lock.Header(), CBM_INIT, lock.Bytes() + layout.pixelOffset,
                          reinterpret_cast<const BITMAPINFO*>(lock.Bytes()), DIB_RGB_COLORS);
}

} // namespace zebavi
