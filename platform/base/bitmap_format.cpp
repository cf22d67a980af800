/*
 * Sizes a bitmap's colour table in bytes from its header, at four bytes for each entry.
 */
#include "platform/base/bitmap_format.h"

namespace zebavi {

std::uint16_t DibColorTableSize(const BITMAPINFOHEADER* header) noexcept {
    // An explicit count overrides the depth: 16 entries at 8 bits give 64 bytes, not 1024.
    if (header->biClrUsed != 0)
        return static_cast<std::uint16_t>((header->biClrUsed & 0xFFFFu) * 4u);
    switch (header->biBitCount) {
    case 1:
        return 8;
    case 4:
        return 64;
    case 8:
        return 1024;
    default:
        return 0;
    }
}

} // namespace zebavi
