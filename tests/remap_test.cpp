// Colour tables from palettes, identity indices, remapping pixels to a
// palette, replacing a colour inside a rectangle, and the row routines.
#include <gtest/gtest.h>

#include "imaging/toolkit.h"
#include "platform/display/display_test_hooks.h"
#include "support/color_tables.h"
#include "support/fault_sweep.h"
#include "support/packed_bitmap.h"
#include "support/toolkit_fixture.h"

namespace zebavi::test {

namespace {

// A 4-bit bitmap from image rows of nibble values; the fill bytes of each row set to pad.
HGLOBAL MakeDib4(const Image& image, std::uint8_t pad = 0xEE) {
    const int height = static_cast<int>(image.size());
    // The width comes from the first row, so the image needs at least one row, and the other rows
    // must be at least as long.
    const int width = static_cast<int>(image[0].size());
    HGLOBAL dib = MakeDib(width, height, 4);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bytes + DibPixelOffset(header) + DibRowOffset(header, y);
        // The whole row is set to pad before the pixels go in, so the bytes that no pixel reaches
        // keep it and a later check can tell whether a call wrote there.
        std::memset(row, pad, DibRowLength(header));
        // Two pixels share a byte, the left one in the high nibble. An odd width leaves the last
        // low nibble without a pixel, and it gets 0xD: {1, 2, 3} is stored as 0x12, 0x3D, then
        // pad.
        for (int x = 0; x < width; x += 2)
            row[x / 2] = static_cast<std::uint8_t>(image[y][x] << 4 |
                                                   (x + 1 < width ? image[y][x + 1] : 0x0D));
    }
    GlobalUnlock(dib);
    return dib;
}

// Each storage row's bytes of a bitmap, fill bytes included.
std::vector<std::vector<std::uint8_t>> RawRows(HGLOBAL dib) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    std::vector<std::vector<std::uint8_t>> rows;
    // Rows are addressed as in MakeDib4, so entry y of the result is image row y of a bitmap made
    // there. The loop counts up to biHeight, so a negative height would give no rows.
    for (int y = 0; y < header->biHeight; ++y) {
        const std::uint8_t* row = bytes + DibPixelOffset(header) + DibRowOffset(header, y);
        // The bytes are copied out, so the result stays usable after the unlock and does not
        // follow later changes to the bitmap.
        rows.emplace_back(row, row + DibRowLength(header));
    }
    GlobalUnlock(dib);
    return rows;
}

using Remap = ToolkitFixture;

// The shorter of palette and table sets how many entries change. With 20 palette colours entry 19
// is new and entries 20 and 235 keep their grey; with 256 colours the last of the 236 entries,
// 235, is reached.
TEST_F(Remap, SetColorsFromPaletteStopsAtBiClrUsed) {
    HGLOBAL dib = Keep(DibCreate(2, 2));
    SetColorTable(dib, std::vector<COLORREF>(236, RGB(7, 7, 7)));
    EXPECT_EQ(DibSetColorsFromPalette(Palette(Ramp(20)), dib), 1);
    EXPECT_EQ(TableColor(dib, 19), Ramp(20)[19]);
    EXPECT_EQ(TableColor(dib, 20), RGB(7, 7, 7));
    EXPECT_EQ(TableColor(dib, 235), RGB(7, 7, 7));
    EXPECT_EQ(DibSetColorsFromPalette(Palette(Ramp(256)), dib), 1);
    EXPECT_EQ(TableColor(dib, 235), Ramp(256)[235]);

    // A 24-bit bitmap still reports success, while a null palette or a null bitmap gives 0.
    HGLOBAL rgb = Keep(MakeDib(2, 2, 24));
    EXPECT_EQ(DibSetColorsFromPalette(Palette(Ramp(256)), rgb), 1);
    EXPECT_EQ(DibSetColorsFromPalette(0, dib), 0);
    EXPECT_EQ(DibSetColorsFromPalette(Palette(Ramp(2)), 0), 0);
    // No memory: 0, and the table as it was.
    const HPALETTE twenty = Palette(Ramp(20));
    // Starts as neither of the two results, so a body that never ran could not pass the check.
    int set = -1;
    FaultSweep("DibSetColorsFromPalette")
        .Faults({Fault::kMemory})
        .Prepare([&] { SetColorTable(dib, std::vector<COLORREF>(236, RGB(7, 7, 7))); })
        .Body([&] { set = DibSetColorsFromPalette(twenty, dib); })
        .Check([&](const FaultCase& c) {
            // A met fault must give 0 and leave entry 19 grey, so the call may not fail after
            // writing part of the table. Entry 20 lies past the palette's 20 colours and is grey
            // in both outcomes.
            EXPECT_EQ(set, c.met ? 0 : 1);
            EXPECT_EQ(TableColor(dib, 19), c.met ? RGB(7, 7, 7) : Ramp(20)[19]);
            EXPECT_EQ(TableColor(dib, 20), RGB(7, 7, 7));
        })
        .Run();
}

TEST_F(Remap, IdentityIndicesFillHalfTheTable) {
    HGLOBAL dib = Keep(MakeDib(1, 1, 4));
    // Every byte of the 64-byte table starts as 0xAA, the fourth byte of an entry included, so
    // untouched bytes can be recognised below.
    SetColorTable(dib, std::vector<COLORREF>(16, RGB(0xAA, 0xAA, 0xAA)), 0xAA);
    DibSetIdentityIndices(dib);
    const std::vector<std::uint8_t> bytes = ColorTableBytes(dib, 16);
    for (int i = 0; i < 16; ++i) {
        // The indices are 16-bit values, low byte first, in place of 4-byte colours. Sixteen of
        // them fill 32 bytes, which is why the second half of the table must still be 0xAA.
        EXPECT_EQ(bytes[2 * i], i);
        EXPECT_EQ(bytes[2 * i + 1], 0);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.end()),
              std::vector<std::uint8_t>(32, 0xAA));
    // There is no result to look at here; a null bitmap must simply be put up with.
    DibSetIdentityIndices(0);
}

TEST_F(Remap, MapToPaletteTranslatesThroughTheColourTable) {
    // The table holds the palette's colours in reverse order.
    const std::vector<COLORREF> colors = Ramp(256);
    // A pixel goes from its index to the table's colour and from there to the palette entry with
    // that colour. Table entry 0 holds palette colour 255, so 0 becomes 255, and 253 becomes 2.
    HGLOBAL dib = Keep(MakeDib8({{0, 1, 2}, {253, 254, 255}}));
    std::vector<COLORREF> reversed(colors.rbegin(), colors.rend());
    SetColorTable(dib, reversed);
    const HPALETTE palette = Palette(colors);
    EXPECT_EQ(DibMapToPalette(dib, palette), 1);
    EXPECT_EQ(ReadDib8(dib), (Image{{255, 254, 253}, {2, 1, 0}}));
    EXPECT_EQ(TableColor(dib, 0), reversed[0]); // table left as it was

    // The palette's own colours in its order: nothing moves.
    HGLOBAL same = Keep(MakeDib8({{0, 77, 255}}));
    SetColorTable(same, colors);
    EXPECT_EQ(DibMapToPalette(same, palette), 1);
    EXPECT_EQ(ReadDib8(same), (Image{{0, 77, 255}}));
}

TEST_F(Remap, MapToPaletteLeavesValuesWithoutAnEntry) {
    HGLOBAL dib = Keep(DibCreate(3, 1)); // 236 entries
    SetColorTable(dib, std::vector<COLORREF>(236, RGB(255, 255, 255)));
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    const std::uint8_t row[] = {5, 235, 240, 0xEE};
    // The pixels start after the 40-byte header and 236 entries of 4 bytes, 944 in all. The row
    // holds three pixels and one fill byte.
    std::memcpy(bytes + 40 + 944, row, 4);
    GlobalUnlock(dib);
    EXPECT_EQ(DibMapToPalette(dib, Palette({RGB(0, 0, 0), RGB(255, 255, 255)})), 1);
    // Indices 5 and 235 have a white table entry and become 1, the palette's white. Index 240 is
    // past the 236 entries, so it has no colour to look up and stays, as does the fill byte.
    EXPECT_EQ(RawRows(dib)[0], (std::vector<std::uint8_t>{1, 1, 240, 0xEE}));
}

TEST_F(Remap, MapToPaletteOnFourBitsRewritesWholeBytesOnly) {
    // Width 3: two bytes per row, the last one whole; fill bytes 0xEE stay.
    HGLOBAL dib = Keep(MakeDib4({{1, 2, 3}, {0, 15, 4}}));
    std::vector<COLORREF> table(16);
    for (int i = 0; i < 16; ++i)
        table[i] = RGB(static_cast<std::uint8_t>(16 * i), 0, 0);
    SetColorTable(dib, table);
    // Palette entry j has red 16 * (15 - j): index i maps to 15 - i.
    std::vector<COLORREF> palette(16);
    for (int j = 0; j < 16; ++j)
        palette[j] = RGB(static_cast<std::uint8_t>(16 * (15 - j)), 0, 0);
    EXPECT_EQ(DibMapToPalette(dib, Palette(palette)), 1);
    const auto rows = RawRows(dib);
    // The third pixel shares its byte with the unused nibble 0xD, and both are translated: 0x3D
    // becomes 0xC2. The two fill bytes after it are not.
    EXPECT_EQ(rows[0], (std::vector<std::uint8_t>{0xED, 0xC2, 0xEE, 0xEE})); // 0xD -> 2 too
    EXPECT_EQ(rows[1], (std::vector<std::uint8_t>{0xF0, 0xB2, 0xEE, 0xEE}));
}

TEST_F(Remap, MapToPaletteRefusals) {
    const HPALETTE palette = Palette(Ramp(4));
    for (int bits : {1, 24}) {
        HGLOBAL dib = Keep(MakeDib(4, 2, bits));
        EXPECT_EQ(DibMapToPalette(dib, palette), 0) << bits;
    }
    // A bitmap without columns or without rows has nothing to translate, which counts as success
    // and not as a refusal.
    EXPECT_EQ(DibMapToPalette(Keep(MakeDib(0, 3, 8)), palette), 1);
    EXPECT_EQ(DibMapToPalette(Keep(MakeDib(3, 0, 4)), palette), 1);
    EXPECT_EQ(DibMapToPalette(0, palette), 0);
    EXPECT_EQ(DibMapToPalette(Keep(MakeDib8({{1}})), 0), 0);
    const HPALETTE dead = MakePalette({RGB(1, 1, 1)});
    // The handle is not null but its object is gone. The call must notice this before it changes a
    // pixel, as the unchanged {1, 2} shows.
    DeleteObject(dead);
    HGLOBAL dib = Keep(MakeDib8({{1, 2}}));
    EXPECT_EQ(DibMapToPalette(dib, dead), 0);
    EXPECT_EQ(ReadDib8(dib), (Image{{1, 2}}));
}

TEST_F(Remap, ReplaceColorClipsToTheBitmap) {
    // Colour table: index i has grey level i.
    std::vector<COLORREF> greys(256);
    for (int i = 0; i < 256; ++i)
        greys[i] = RGB(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                       static_cast<std::uint8_t>(i));
    // Both colours are in the table exactly, so the call comes down to turning index 1 into index
    // 9 inside the rectangle.
    const COLORREF from = greys[1], to = greys[9];
    struct Case {
        int x, y, w, h;
        Image expected;
    };
    const Image ones = Filled(4, 3, 1);
    // The rectangle is cut to the 4 by 3 bitmap. At -1, -1 with size 2 by 2 only the top left
    // pixel is left. In the last case 100 + 32767 is 32867, which would wrap to -32669 in a signed
    // 16-bit sum.
    const Case cases[] = {
        {2, 1, 10, 10, {{1, 1, 1, 1}, {1, 1, 9, 9}, {1, 1, 9, 9}}}, // past right and bottom
        {-1, -1, 2, 2, {{9, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}}, // past left and top
        {1, 1, 1, 1, {{1, 1, 1, 1}, {1, 9, 1, 1}, {1, 1, 1, 1}}},   // one pixel
        {0, 0, 0, 5, ones},                                         // width 0
        {0, 0, 5, -1, ones},                                        // negative height
        {4, 0, 3, 3, ones},                                         // wholly right
        {0, -9, 3, 3, ones},                                        // wholly above
        {100, 0, 32767, 3, ones},                                   // x + width past 16 bits
    };
    for (const Case& c : cases) {
        // Each case gets a new bitmap, since the call changes the pixels in place. The result is 1
        // even when the rectangle misses the bitmap.
        HGLOBAL dib = Keep(MakeDib8(ones));
        SetColorTable(dib, greys);
        EXPECT_EQ(DibReplaceColor(dib, static_cast<std::int16_t>(c.x),
                                  static_cast<std::int16_t>(c.y), static_cast<std::int16_t>(c.w),
                                  static_cast<std::int16_t>(c.h), from, to),
                  1);
        EXPECT_EQ(ReadDib8(dib), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    // Colours with the same nearest index, and equal colours: nothing changes.
    HGLOBAL dib = Keep(MakeDib8(ones));
    SetColorTable(dib, greys);
    // RGB(1, 1, 2) is not in the table. Grey 1 is nearer to it than grey 2, so both colours lead
    // to index 1.
    EXPECT_EQ(DibReplaceColor(dib, 0, 0, 4, 3, RGB(1, 1, 1), RGB(1, 1, 2)), 1);
    EXPECT_EQ(DibReplaceColor(dib, 0, 0, 4, 3, from, from), 1);
    EXPECT_EQ(ReadDib8(dib), ones);
    EXPECT_EQ(DibReplaceColor(0, 0, 0, 4, 3, from, to), 0);
    EXPECT_EQ(GdiObjectCount(), objects); // the palette made for the call is gone
}

TEST_F(Remap, ReplaceColorOnFourBitsKeepsColumnsOutside) {
    std::vector<COLORREF> table(16);
    for (int i = 0; i < 16; ++i)
        table[i] = RGB(static_cast<std::uint8_t>(16 * i), 0, 0);
    const Image sevens = Filled(6, 2, 7);
    struct Case {
        int x, w;
        std::vector<std::uint8_t> row; // both rows, pad 0xEE
    };
    // Six pixels take three bytes, and the fourth is fill. Columns 1 to 3 cover the low nibble of
    // byte 0 and all of byte 1, hence 0x73, 0x33. A single column changes one nibble: column 3 the
    // low one of byte 1, column 2 the high one.
    const Case cases[] = {
        {1, 3, {0x73, 0x33, 0x77, 0xEE}}, // odd left, even right: outer nibbles stay
        {0, 6, {0x33, 0x33, 0x33, 0xEE}},
        {3, 1, {0x77, 0x73, 0x77, 0xEE}},
        {2, 1, {0x77, 0x37, 0x77, 0xEE}},
    };
    for (const Case& c : cases) {
        HGLOBAL dib = Keep(MakeDib4(sevens));
        SetColorTable(dib, table);
        DibReplaceColor(dib, static_cast<std::int16_t>(c.x), 0, static_cast<std::int16_t>(c.w), 2,
                        table[7], table[3]);
        const auto rows = RawRows(dib);
        EXPECT_EQ(rows[0], c.row) << c.x << "+" << c.w;
        EXPECT_EQ(rows[1], c.row) << c.x << "+" << c.w;
    }
}

TEST(RemapRows, VisitWholeBytesAndMaskNibbles) {
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(i + 0x10); // 4-bit use: 0x1n keeps n
    // Two rows of 3 bytes, a skip of 2.
    std::uint8_t rows[] = {0x12, 0x34, 0x56, 0xAA, 0xAA, 0x78, 0x9A, 0xBC};
    // The arguments are rows, width in pixels, bytes skipped after a row, pixels and table. The
    // array ends right after the second row, so there are no skip bytes behind it that may be
    // touched.
    RemapPixels4(2, 5, 2, rows, table); // width 5: three bytes per row
    EXPECT_EQ(std::vector<std::uint8_t>(rows, rows + 8),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xAA, 0xAA, 0x78, 0x9A, 0xBC}));
    for (int i = 0; i < 16; ++i)
        table[i] = static_cast<std::uint8_t>(0x20 | ((i + 1) & 15));
    // Each nibble goes up by one, and the 0x20 in the table values must not leak into the
    // neighbour. The sixth nibble of a row is outside the width of 5 but shares the last byte, so
    // 0x56 becomes 0x67.
    RemapPixels4(2, 5, 2, rows, table);
    EXPECT_EQ(std::vector<std::uint8_t>(rows, rows + 8),
              (std::vector<std::uint8_t>{0x23, 0x45, 0x67, 0xAA, 0xAA, 0x89, 0xAB, 0xCD}));

    std::uint8_t bytes[] = {1, 2, 1, 9, 1};
    // Rows of two bytes with one skipped between them: the 1 at position 2 is a skip byte and
    // stays, while those at positions 0 and 4 become 7.
    ReplacePixels8(2, 2, 1, bytes, 1, 7);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 5),
              (std::vector<std::uint8_t>{7, 2, 1, 9, 7}));
    std::uint8_t nibbles[] = {0x11, 0x21, 0x12};
    ReplacePixels4(1, 5, 0, nibbles, 1, 0x3F); // new index kept to 0xF
    EXPECT_EQ(std::vector<std::uint8_t>(nibbles, nibbles + 3),
              (std::vector<std::uint8_t>{0xFF, 0x2F, 0xF2}));
    // The old index, unlike the new one, is not cut to four bits. If it were, 0x1F would match the
    // 0xF nibbles and clear them.
    ReplacePixels4(1, 6, 0, nibbles, 0x1F, 0); // no nibble holds 0x1F
    EXPECT_EQ(nibbles[0], 0xFF);
    RemapPixels8(0, 5, 0, bytes, table);
    RemapPixels8(5, 0, 0, bytes, table);
    EXPECT_EQ(bytes[0], 7);
    std::uint8_t wide[40];
    for (int i = 0; i < 40; ++i)
        wide[i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    // Rows cover bytes 0 to 16 and 20 to 36, each two steps of eight and one byte more. No value
    // equals 255 minus itself, so a missed byte shows.
    RemapPixels8(2, 17, 3, wide, table); // crosses the eight-byte steps
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(wide[i], (i < 17 || (i >= 20 && i < 37)) ? 255 - i : i) << i;
}

TEST(RemapRows, WideRowsMatchAPlainTableLoop) {
    // Rows long enough for the wide kernels, with tails and skips that they must not touch.
    std::uint8_t table[256];
    // The factor 37 is odd, so the 256 results all differ and a lookup of the wrong entry cannot
    // go unseen.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
    // Widths 32 and 2048 are multiples of 32; 31, 75 and 200 leave a remainder.
    for (std::uint16_t width : {31, 32, 75, 200, 2048}) {
        const std::uint16_t skip = 5;
        std::vector<std::uint8_t> pixels(3 * (width + skip));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
        std::vector<std::uint8_t> expected = pixels;
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < width; ++x)
                expected[row * (width + skip) + x] = table[expected[row * (width + skip) + x]];
        std::vector<std::uint8_t> eight = pixels;
        RemapPixels8(3, width, skip, eight.data(), table);
        // The whole buffer is compared, so a write into the skip bytes fails the test too.
        EXPECT_EQ(eight, expected) << "8 bits, width " << width;

        // The same bytes as 4-bit pixels: twice the width, each nibble through the table.
        std::vector<std::uint8_t> four = pixels;
        std::vector<std::uint8_t> expected4 = pixels;
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < width; ++x) {
                std::uint8_t& b = expected4[row * (width + skip) + x];
                // Both lookups read the old byte before the new one is stored. Only table entries
                // 0 to 15 are used, each cut to its low four bits.
                b = static_cast<std::uint8_t>((table[b >> 4] & 15) << 4 | (table[b & 15] & 15));
            }
        RemapPixels4(3, static_cast<std::uint16_t>(2 * width), skip, four.data(), table);
        EXPECT_EQ(four, expected4) << "4 bits, width " << 2 * width;
    }
}

} // namespace

} // namespace zebavi::test
