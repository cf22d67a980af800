// Filling packed bitmaps with white or black, and single pixels by colour.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/toolkit.h"
#include "support/color_tables.h"
#include "support/packed_bitmap.h"

namespace zebavi::test {

namespace {

// The pixel rows' bytes, storage order.
std::vector<std::uint8_t> PixelBytes(HGLOBAL dib) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    const auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    const std::uint32_t offset = DibPixelOffset(header);
    // Runs to the end of the block rather than by the header's height, so it still works after a
    // test has falsified biHeight. The bytes are copied before the unlock.
    std::vector<std::uint8_t> out(bytes + offset, bytes + GlobalSize(dib));
    GlobalUnlock(dib);
    return out;
}

// Overwrites everything behind the colour table, alignment bytes included, so that a test can see
// which bytes a fill leaves alone.
void SetPixelBytes(HGLOBAL dib, std::uint8_t value) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    const std::uint32_t offset = DibPixelOffset(reinterpret_cast<BITMAPINFOHEADER*>(bytes));
    std::memset(bytes + offset, value, GlobalSize(dib) - offset);
    GlobalUnlock(dib);
}

class Pixels : public ::testing::Test {
  protected:
    void SetUp() override {
        // 256 colours, white only at 255, black only at 0.
        std::vector<COLORREF> colors = Ramp(256);
        colors[0] = RGB(0, 0, 0);
        colors[255] = RGB(255, 255, 255);
        palette256 = MakePalette(colors);
        blackWhite = MakePalette({RGB(0, 0, 0), RGB(255, 255, 255)});
        // Only seven entries despite the name: tests rely on white at index 6, on (200, 100, 50)
        // at index 5, and on there being no entry 12.
        sixteen = MakePalette({RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                               RGB(9, 9, 9), RGB(200, 100, 50), RGB(255, 255, 255)});
    }
    void TearDown() override {
        for (HGLOBAL b : keep)
            GlobalFree(b);
        DeleteObject(palette256);
        DeleteObject(blackWhite);
        DeleteObject(sixteen);
    }
    // The block belongs to keep and is freed in TearDown, so a test must not free it itself.
    // Blocks made by other helpers have to be pushed there by the test.
    HGLOBAL Dib(int w, int h, int bits, std::uint32_t extra = 0) {
        keep.push_back(MakeDib(w, h, bits, 0, extra));
        return keep.back();
    }
    HPALETTE palette256 = 0, blackWhite = 0, sixteen = 0;
    std::vector<HGLOBAL> keep;
};

TEST_F(Pixels, Fill8BitWritesEveryByteWithAlignment) {
    HGLOBAL dib = Dib(5, 3, 8); // rows of 8 bytes: 3 alignment bytes each
    DibFill(dib, palette256, 1);
    // 3 rows of 8 bytes make 24, not the 15 bytes that hold pixels.
    EXPECT_EQ(PixelBytes(dib), std::vector<std::uint8_t>(24, 255));
    DibFill(dib, palette256, 0);
    EXPECT_EQ(PixelBytes(dib), std::vector<std::uint8_t>(24, 0));
}

TEST_F(Pixels, FillPartialRowsLeaveTheRest) {
    struct Case {
        int width, bits;
        std::vector<std::uint8_t> row; // one storage row after a white fill over 0xAB
    };
    // Rows are 4 bytes long, or 16 at 24 bits. Ten 1-bit pixels touch 2 bytes and the second is
    // filled whole, unused bits included; three 4-bit pixels also take 2 bytes; five 24-bit pixels
    // take 15 and leave one alignment byte.
    const Case cases[] = {
        {10, 1, {0xFF, 0xFF, 0xAB, 0xAB}},
        {3, 4, {0x66, 0x66, 0xAB, 0xAB}}, // white at index 6 of the 16-colour palette
        {5, 24, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0xAB}},
    };
    for (const Case& c : cases) {
        HGLOBAL dib = Dib(c.width, 2, c.bits);
        SetPixelBytes(dib, 0xAB);
        DibFill(dib, c.bits == 1 ? blackWhite : sixteen, 1);
        std::vector<std::uint8_t> expected = c.row;
        // The bitmap has two rows, so the expected row is appended once more.
        expected.insert(expected.end(), c.row.begin(), c.row.end());
        EXPECT_EQ(PixelBytes(dib), expected) << c.bits << " bits";
    }
}

TEST_F(Pixels, FillMasksIndicesToThePixelAndReachesLargeBitmaps) {
    // White is index 255 of a 256-entry palette: a 4-bit pixel keeps 0xF, a 1-bit pixel 1.
    HGLOBAL four = Dib(2, 1, 4);
    DibFill(four, palette256, 1);
    EXPECT_EQ(PixelBytes(four)[0], 0xFF);
    HGLOBAL one = Dib(8, 1, 1);
    DibFill(one, palette256, 1);
    EXPECT_EQ(PixelBytes(one)[0], 0xFF);

    // More than a 16-bit count can hold, and since 1000 is a multiple of 4 the rows need no
    // alignment bytes.
    HGLOBAL large = Dib(1000, 300, 8); // 300,000 bytes of pixels
    DibFill(large, palette256, 1);
    const std::vector<std::uint8_t> bytes = PixelBytes(large);
    EXPECT_EQ(bytes.size(), 300000u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 255), 300000);
}

TEST_F(Pixels, FillDoesNothingWithoutAPaletteOrOnAShortBlock) {
    HGLOBAL dib = Dib(4, 4, 8);
    SetPixelBytes(dib, 7);
    DibFill(dib, 0, 1);
    DibFill(0, palette256, 1);
    // A deleted palette has a handle that is not zero, so it is a different case from passing 0
    // above.
    const HPALETTE dead = MakePalette({RGB(1, 1, 1)});
    DeleteObject(dead);
    DibFill(dib, dead, 1);
    EXPECT_EQ(PixelBytes(dib), std::vector<std::uint8_t>(16, 7));

    // A header claiming 100 rows in a block that holds 4.
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    // 100 rows of 4 bytes would need 400 bytes of pixels where the block has 16. Filling and
    // setting must then write nothing, and reading gives white.
    header->biHeight = 100;
    GlobalUnlock(dib);
    DibFill(dib, palette256, 1);
    DibSetPixelColor(dib, 0, 0, palette256, RGB(255, 255, 255));
    EXPECT_EQ(DibGetPixelColor(dib, 0, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelBytes(dib), std::vector<std::uint8_t>(16, 7));
}

TEST_F(Pixels, MemFillFillsTheWholeCount) {
    std::vector<std::uint8_t> bytes(70000, 1);
    // 65535 is the largest 16-bit count; the byte just behind it has to keep its 1.
    MemFill(9, 65535, bytes.data());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 9), 65535);
    EXPECT_EQ(bytes[65535], 1);
    MemFill(3, 0, bytes.data());
    EXPECT_EQ(bytes[0], 9);
}

TEST_F(Pixels, GetPixelColorReadsNibblesAndBytes) {
    HGLOBAL dib = Dib(4, 3, 4);
    SetColorTable(dib, Ramp(16));
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    // DibRowOffset finds the row, so the test need not know in which order rows are stored.
    std::uint8_t* row1 = bytes + DibPixelOffset(header) + DibRowOffset(header, 1);
    // The high nibble is the left pixel: 0x3C gives index 3 at x = 0 and 12 at x = 1, and 0x5A
    // gives 5 at x = 2.
    row1[0] = 0x3C;
    row1[1] = 0x5A;
    GlobalUnlock(dib);
    EXPECT_EQ(DibGetPixelColor(dib, 0, 1, 0), Ramp(16)[3]);
    EXPECT_EQ(DibGetPixelColor(dib, 1, 1, 0), Ramp(16)[12]);
    EXPECT_EQ(DibGetPixelColor(dib, 2, 1, 0), Ramp(16)[5]);
    EXPECT_EQ(DibGetPixelColor(dib, 1, 1, sixteen), 0xFFFFFFu); // the palette has no entry 12
    EXPECT_EQ(DibGetPixelColor(dib, 2, 1, sixteen), RGB(200, 100, 50));

    // Each point lies one step outside the 4 by 3 bitmap. The first is spelled as std::pair so
    // that the list's type can be deduced for the bare braces after it.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}})
        EXPECT_EQ(
            DibGetPixelColor(dib, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0),
            0xFFFFFFu)
            << x << "," << y;
    EXPECT_EQ(DibGetPixelColor(0, 0, 0, 0), 0xFFFFFFu);
    // Reading a pixel gives white for 1-bit and 24-bit bitmaps even inside their bounds.
    EXPECT_EQ(DibGetPixelColor(Dib(4, 4, 1), 0, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(DibGetPixelColor(Dib(4, 4, 24), 0, 0, 0), 0xFFFFFFu);
}

TEST_F(Pixels, GetPixelColorGivesWhiteForIndicesWithoutEntry) {
    HGLOBAL dib = MakeDib8({{200, 1}});
    keep.push_back(dib);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    header->biClrUsed = 2; // a table of two; the pixels move up to offset 48
    GlobalUnlock(dib);
    SetColorTable(dib, {RGB(1, 2, 3), RGB(4, 5, 6)});
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    // The pixels are written again at their new place: 40 bytes of header and two entries of 4
    // bytes make 48. Index 200 then lies past the table, and index 1 is its last entry.
    bytes[48] = 200;
    bytes[49] = 1;
    GlobalUnlock(dib);
    EXPECT_EQ(DibGetPixelColor(dib, 1, 0, 0), RGB(4, 5, 6));
    EXPECT_EQ(DibGetPixelColor(dib, 0, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(DibGetPixelColor(dib, 0, 0, blackWhite), 0xFFFFFFu);
}

TEST_F(Pixels, SetPixelColorKeepsTheNeighbourNibble) {
    HGLOBAL dib = Dib(4, 2, 4);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    // Kept as an offset because a pointer from GlobalLock should not be used after the unlock;
    // row0 is worked out anew from the second lock.
    const std::size_t firstRow = DibPixelOffset(header) + DibRowOffset(header, 0);
    std::uint8_t* row0 = bytes + firstRow;
    row0[0] = 0x3C;
    row0[1] = 0x77;
    GlobalUnlock(dib);
    DibSetPixelColor(dib, 1, 0, sixteen, RGB(201, 99, 50));      // nearest: index 5
    DibSetPixelColor(dib, 2, 0, palette256, RGB(255, 255, 255)); // index 255 kept to 0xF
    row0 = static_cast<std::uint8_t*>(GlobalLock(dib)) + firstRow;
    // x = 1 is the low nibble of 0x3C, so only the C becomes 5; x = 2 is the high nibble of 0x77,
    // so only the first 7 becomes F.
    EXPECT_EQ(row0[0], 0x35);
    EXPECT_EQ(row0[1], 0xF7);
    GlobalUnlock(dib);

    HGLOBAL eight = MakeDib8({{1, 2}, {3, 4}});
    keep.push_back(eight);
    DibSetPixelColor(eight, 1, 1, palette256, RGB(255, 255, 255));
    DibSetPixelColor(eight, 2, 1, palette256, RGB(255, 255, 255)); // outside: nothing
    DibSetPixelColor(eight, 0, 0, 0, RGB(255, 255, 255));          // no palette: nothing
    EXPECT_EQ(ReadDib8(eight), (Image{{1, 2}, {3, 255}}));
}

} // namespace

} // namespace zebavi::test
