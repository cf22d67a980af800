// Random rectangles, extreme coordinates included, against small bitmaps:
// neither transfer may touch a byte outside the destination's pixels (the
// row padding keeps its sentinel) or change the source. The sanitizer build
// also reports any access outside the blocks, which are allocated to size.
#include <gtest/gtest.h>

#include <random>

#include "imaging/toolkit.h"
#include "support/packed_bitmap.h"

namespace zebavi::test {

namespace {

int Coordinate(std::mt19937& random) {
    switch (random() % 6) {
    case 0:
        return -32768 + static_cast<int>(random() % 8);
    case 1:
        return 32767 - static_cast<int>(random() % 8);
    case 2:
        return static_cast<int>(random() % 65536) - 32768;
    default:
        return static_cast<int>(random() % 40) - 20;
    }
}

// The row padding of an 8-bit bitmap 3 pixels wide per row (4-byte rows).
bool PaddingIntact(HGLOBAL dib, int height) {
    auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(dib));
    bool intact = true;
    for (int row = 0; row < height; ++row)
        intact = intact && bytes[1064 + 4 * row + 3] == 0xEE;
    GlobalUnlock(dib);
    return intact;
}

TEST(TransferBounds, RandomRectanglesStayInsideTheBitmaps) {
    std::vector<COLORREF> colors(256, RGB(0, 0, 0));
    colors[255] = RGB(255, 255, 255);
    HPALETTE palette = MakePalette(colors);
    std::mt19937 random(20261222);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const int height = 1 + static_cast<int>(random() % 6);
        HGLOBAL destination = MakeDib8(Filled(3, height, 1)); // padding 0xEE
        HGLOBAL source = MakeDib8(
            Filled(1 + static_cast<int>(random() % 9), 1 + static_cast<int>(random() % 9), 2));
        const auto before = ReadDib8(source);
        int a[8];
        for (int& v : a)
            v = Coordinate(random);
        for (int size : {2, 3, 6, 7})
            if (random() % 2 != 0) a[size] = 1 + static_cast<int>(random() % 30);
        const auto c = [&](int i) { return static_cast<std::int16_t>(a[i]); };
        const auto mode = static_cast<std::uint16_t>(random() % 7);
        DibStretchRect(destination, c(0), c(1), c(2), c(3), source, c(4), c(5), c(6), c(7), palette,
                       mode);
        DibCopyRect(destination, c(0), c(1), c(2), c(3), source, c(4), c(5), 0, palette, mode);
        ASSERT_TRUE(PaddingIntact(destination, height))
            << "x " << a[0] << " y " << a[1] << " w " << a[2] << " h " << a[3] << " sx " << a[4]
            << " sy " << a[5] << " sw " << a[6] << " sh " << a[7];
        ASSERT_EQ(ReadDib8(source), before);
        GlobalFree(destination);
        GlobalFree(source);
    }
    DeleteObject(palette);
}

} // namespace

} // namespace zebavi::test
