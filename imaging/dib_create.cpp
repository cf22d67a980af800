/*
 * Sizes, allocates and heads new packed bitmaps; DibCreate only fills in an 8-bit header and
 * leaves the checks and the allocation to DibAllocate.
 */
#include "imaging/dib_create.h"

#include <cstring>

#include "platform/base/locked_block.h"

namespace zebavi {

HGLOBAL DibAllocate(BITMAPINFOHEADER header) noexcept {
    if (header.biWidth < 0 || header.biHeight < 0) return 0;
    const std::uint64_t rowBits =
        std::uint64_t{static_cast<std::uint32_t>(header.biWidth)} * header.biBitCount;
    if (rowBits > kDibMaxRowBits) return 0;
    const std::uint64_t rowLength = (rowBits + 31) / 32 * 4;
    // An explicit biClrUsed wins: 236 entries take 944 bytes, while 0 at 8 bits means 256 entries,
    // 1024 bytes. A 100 x 50 bitmap from DibCreate thus needs 40 + 944 + 5000 = 5984 bytes.
    const std::uint64_t tableBytes =
        header.biClrUsed != 0
            ? std::uint64_t{header.biClrUsed} * 4
            : (header.biBitCount <= 8 ? (std::uint64_t{1} << header.biBitCount) * 4 : 0);
    const std::uint64_t total = sizeof(BITMAPINFOHEADER) + tableBytes +
                                rowLength * static_cast<std::uint32_t>(header.biHeight);
    if (total > 0xFFFFFFFFu) return 0;
    LockedBlock block = LockedBlock::Own(GlobalAlloc(GHND, static_cast<std::uint32_t>(total)));
    if (!block) return 0;
    header.biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(block.As(), &header, sizeof header);
    // Release hands the handle to the caller, so the guard does not free the block on return.
    return block.Release();
}

HGLOBAL DibCreate(std::uint16_t width, std::uint16_t height) noexcept {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biClrUsed = kDibCreateColors;
    return DibAllocate(header);
}

} // namespace zebavi
