/*
 * Moves pictures between Image and packed bitmaps in global memory, and builds a GDI palette from
 * a colour table. The rows and colour entries have the same byte order on both sides, so they are
 * copied whole; only the palette needs its bytes reordered. PackImage and PaletteFromColors hand
 * their handle to the caller, who must free it.
 */
#include "formats/packed_dib.h"

#include <cstring>
#include <vector>

#include "formats/bitmap_info.h"
#include "imaging/dib_lock.h"
#include "support/tool_error.h"

namespace zebavi::tool {

HGLOBAL PackImage(const Image& image) {
    // An 8-bit image must bring all 1024 table bytes, since that many are copied below; for 24
    // bits the table copy moves nothing. An 8-bit image with 8 bytes of rows takes 40 + 1024 + 8 =
    // 1072 bytes.
    const std::uint32_t tableSize = image.bitCount == 8 ? 1024 : 0;
    const auto size =
        static_cast<std::uint32_t>(sizeof(BITMAPINFOHEADER) + tableSize + image.rows.size());
    const HGLOBAL dib = GlobalAlloc(GHND, size);
    auto* bytes = static_cast<std::uint8_t*>(dib == 0 ? nullptr : GlobalLock(dib));
    // Locking can fail after the allocation worked, and Fail throws, so the block is freed first.
    if (bytes == nullptr) {
        if (dib != 0) GlobalFree(dib);
        Fail("out of memory for a " + std::to_string(image.width) + "x" +
             std::to_string(image.height) + " bitmap");
    }
    const BITMAPINFOHEADER header = BottomUpHeader(image.width, image.height, image.bitCount,
                                                   static_cast<std::uint32_t>(image.rows.size()));
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, image.colors.data(), tableSize);
    std::memcpy(bytes + sizeof header + tableSize, image.rows.data(), image.rows.size());
    GlobalUnlock(dib);
    return dib;
}

void UnpackPixels(HGLOBAL dib, bool withColors, Image* image) {
    const DibLock lock(dib);
    DibLayout layout{};
    if (!lock.CheckLayout(&layout) || layout.bitCount != 8)
        Fail("the toolkit returned a damaged bitmap");
    image->width = layout.width;
    image->height = layout.height;
    image->bitCount = 8;
    const std::size_t bytes =
        std::size_t{layout.rowLength} * static_cast<std::size_t>(layout.height);
    image->rows.assign(lock.Bytes() + layout.pixelOffset,
                       lock.Bytes() + layout.pixelOffset + bytes);
    if (withColors) {
        // The table starts after biSize bytes, as a header may be longer than 40.
        const std::uint8_t* table = lock.Bytes() + lock.Header()->biSize;
        const std::size_t entries = DibColorTableSize(lock.Header()) / 4;
        // Zeroed first, so a 16-entry table fills 64 bytes and leaves the other 240 entries black.
        image->colors.assign(1024, 0);
        std::memcpy(image->colors.data(), table, (entries < 256 ? entries : 256) * 4);
    }
}

HPALETTE PaletteFromColors(const Bytes& colors) {
    // LOGPALETTE declares a single entry, so the buffer is sized by hand: 4 bytes of version and
    // count, then 256 entries.
    std::vector<std::uint8_t> logPalette(4 + 256 * 4);
    auto* palette = reinterpret_cast<LOGPALETTE*>(logPalette.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    for (std::size_t i = 0; i < 256; ++i) {
        std::uint8_t* entry = &logPalette[4 + 4 * i];
        entry[0] = colors[4 * i + 2]; // peRed
        entry[1] = colors[4 * i + 1]; // peGreen
        entry[2] = colors[4 * i + 0]; // peBlue
        entry[3] = 0;                 // peFlags
    }
    const HPALETTE handle = CreatePalette(palette);
    if (handle == 0) Fail("out of memory for a palette");
    return handle;
}

} // namespace zebavi::tool
