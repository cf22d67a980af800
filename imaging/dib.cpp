/*
 * Works out where the header, colour table and rows of a packed bitmap lie, and checks that a
 * block holds them. The row length feeds both the row offset and the layout check, while the
 * getters lock the block and read only its header. The arithmetic helpers test nothing themselves,
 * so DibCheckLayout has to pass before their results are used to reach pixels.
 */
#include "imaging/dib.h"

#include "imaging/dib_lock.h"

namespace zebavi {

std::uint16_t DibRowLength(const BITMAPINFOHEADER* header) noexcept {
    const std::uint32_t width = static_cast<std::uint16_t>(header->biWidth);
    const auto bits = static_cast<std::uint16_t>(width * header->biBitCount);
    // A row of 65504 bits is the last to survive this sum: one bit more wraps it to 0. For 101
    // pixels at 8 bits, 808 + 31 = 839 holds 26 whole units of 32 bits, so the row is 104 bytes.
    const auto rounded = static_cast<std::uint16_t>(bits + 31u);
    return static_cast<std::uint16_t>(rounded / 32u * 4u);
}

std::uint32_t DibPixelOffset(const BITMAPINFOHEADER* header) noexcept {
    return header->biSize + DibColorTableSize(header);
}

std::int32_t DibRowOffset(const BITMAPINFOHEADER* header, std::int32_t y) noexcept {
    const std::int64_t rows = std::int64_t{header->biHeight} - 1 - y;
    return static_cast<std::int32_t>(rows * DibRowLength(header));
}

void DibGetSize(HGLOBAL dib, std::int16_t* widthHeight) noexcept {
    if (dib == 0 || widthHeight == nullptr) return;
    DibLock lock(dib);
    if (lock.Header() == nullptr) return;
    widthHeight[0] = static_cast<std::int16_t>(lock.Header()->biWidth);
    widthHeight[1] = static_cast<std::int16_t>(lock.Header()->biHeight);
}

std::uint16_t DibGetBitCount(HGLOBAL dib) noexcept {
    if (dib == 0) return 0;
    DibLock lock(dib);
    return lock.Header() == nullptr ? 0 : lock.Header()->biBitCount;
}

bool DibCheckLayout(const void* block, std::uint32_t blockSize, DibLayout* layout) noexcept {
    if (block == nullptr || blockSize < sizeof(BITMAPINFOHEADER)) return false;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(block);
    if (header->biWidth < 0 || header->biHeight < 0) return false;
    // Has to come before DibRowLength, whose 16-bit sums would wrap on a wider row and make the
    // bitmap look smaller than it is.
    if (std::uint64_t{static_cast<std::uint32_t>(header->biWidth)} * header->biBitCount >
        kDibMaxRowBits)
        return false;
    const std::uint16_t rowLength = DibRowLength(header);
    // In 64 bits: biSize and the rows are taken as the unsigned values they are.
    const std::uint64_t pixelOffset = std::uint64_t{header->biSize} + DibColorTableSize(header);
    const std::uint64_t pixelBytes =
        std::uint64_t{rowLength} * static_cast<std::uint32_t>(header->biHeight);
    // The second test subtracts only once the first has shown that the difference cannot wrap
    // below 0.
    if (pixelOffset > blockSize || pixelBytes > blockSize - pixelOffset) return false;
    if (layout != nullptr) {
        layout->pixelOffset = static_cast<std::uint32_t>(pixelOffset);
        layout->rowLength = rowLength;
        // A 1-bit bitmap 40000 pixels wide is stored as -25536, so a reader that needs the count
        // casts it back to unsigned, as DibFill does.
        layout->width = static_cast<std::int16_t>(header->biWidth);
        layout->height = static_cast<std::int16_t>(header->biHeight);
        layout->bitCount = header->biBitCount;
    }
    return true;
}

} // namespace zebavi
