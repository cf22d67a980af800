// Small packed bitmaps for the imaging tests, built and read back by image
// rows (row 0 = top), so that expected pixels can be written out as tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/dib.h"
#include "platform/display/palette.h"

namespace zebavi::test {

using Image = std::vector<std::vector<std::uint8_t>>; // rows top-down

// A packed bitmap with a 40-byte header, clrUsed colour-table entries (0: the
// bit count's default) and zeroed pixels; extraBytes more at the block's end.
inline HGLOBAL MakeDib(int width, int height, int bitCount, std::uint32_t clrUsed = 0,
                       std::uint32_t extraBytes = 0) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bitCount);
    header.biClrUsed = clrUsed;
    const std::uint32_t size =
        DibPixelOffset(&header) +
        std::uint32_t{DibRowLength(&header)} * static_cast<std::uint32_t>(height) + extraBytes;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (block == 0) return 0;
    std::memcpy(GlobalLock(block), &header, sizeof header);
    GlobalUnlock(block);
    return block;
}

// An 8-bit bitmap holding the image; padding bytes of each row set to pad.
inline HGLOBAL MakeDib8(const Image& image, std::uint8_t pad = 0xEE) {
    const int height = static_cast<int>(image.size());
    const int width = height == 0 ? 0 : static_cast<int>(image[0].size());
    HGLOBAL block = MakeDib(width, height, 8);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    const std::uint16_t rowLength = DibRowLength(header);
    std::uint8_t* pixels = bytes + DibPixelOffset(header);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + DibRowOffset(header, y);
        std::memset(row, pad, rowLength);
        std::memcpy(row, image[y].data(), static_cast<std::size_t>(width));
    }
    GlobalUnlock(block);
    return block;
}

// The image rows of an 8-bit bitmap (row 0 = top), without padding.
inline Image ReadDib8(HGLOBAL block) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    const std::uint8_t* pixels = bytes + DibPixelOffset(header);
    Image image(static_cast<std::size_t>(header->biHeight));
    for (int y = 0; y < header->biHeight; ++y) {
        const std::uint8_t* row = pixels + DibRowOffset(header, y);
        image[y].assign(row, row + header->biWidth);
    }
    GlobalUnlock(block);
    return image;
}

// An image of the given size whose every pixel is value.
inline Image Filled(int width, int height, std::uint8_t value) {
    return Image(static_cast<std::size_t>(height),
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width), value));
}

// A palette of the given colours, in order.
inline HPALETTE MakePalette(const std::vector<COLORREF>& colors) {
    std::vector<std::uint8_t> record(4 + 4 * colors.size());
    record[0] = 0x00;
    record[1] = 0x03;
    record[2] = static_cast<std::uint8_t>(colors.size());
    record[3] = static_cast<std::uint8_t>(colors.size() >> 8);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        record[4 + 4 * i] = GetRValue(colors[i]);
        record[5 + 4 * i] = GetGValue(colors[i]);
        record[6 + 4 * i] = GetBValue(colors[i]);
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
}

// 256 colours, only index 255 white: the key of the transfers is 255.
inline HPALETTE WhiteAt255() {
    std::vector<COLORREF> colors;
    colors.reserve(256);
    for (int i = 0; i < 255; ++i)
        colors.push_back(RGB(static_cast<std::uint8_t>(i), 0, 0));
    colors.push_back(RGB(255, 255, 255));
    return MakePalette(colors);
}

// A source whose pixel (x, y) is 16 y + x: every pixel names its place.
inline Image Numbered(int width, int height) {
    Image image = Filled(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y][x] = static_cast<std::uint8_t>(16 * y + x);
    return image;
}

} // namespace zebavi::test
