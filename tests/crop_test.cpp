// The occupied area of 8-bit bitmaps and cutting it out; the crop written as a
// BMP file opens in ImageMagick with the same size and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "imaging/toolkit.h"
#include "platform/display/display_test_hooks.h"
#include "support/color_tables.h"
#include "support/fault_sweep.h"
#include "support/packed_bitmap.h"
#include "support/temp_dir.h"
#include "support/toolkit_fixture.h"

namespace zebavi::test {

namespace {

// Checks the search for the smallest box around the non-background pixels of a packed 8-bit
// bitmap, and the cutting of that box into a new bitmap. The tests paint marks on a
// background-filled Image, turn it into a memory block with a colour table, and compare the answer
// with a box or image worked out separately. The palette passed in, or the bitmap's own table,
// decides which index is background. Successful crops also report where their top left corner lay
// in the source. The last test hands a crop to ImageMagick as an outside reader.
constexpr std::uint8_t W = 255; // white, the background, sits at index 255

// The edges are inclusive: one pixel at (3, 4) is {3, 4, 3, 4}, and the width is right - left + 1.
struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

// GoogleTest finds this operator through Rect's namespace and prints the edges when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

class Crop : public ToolkitFixture {
  protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        colors = Ramp(256);
        // White has to be in place before the palette is built from colors, so that index 255 is
        // the background in the palette and in the tables Dib sets.
        colors[255] = RGB(255, 255, 255);
        palette = Palette(colors);
    }
    // An 8-bit bitmap of the image with the fixture's colours.
    HGLOBAL Dib(const Image& image) {
        HGLOBAL dib = Keep(MakeDib8(image));
        SetColorTable(dib, colors);
        return dib;
    }
    // The 9s make an untouched rectangle visible: refused calls are also expected to write kEmpty.
    // The return value is checked here, so callers compare only the box.
    Rect Find(HGLOBAL dib, HPALETTE p, int expectedResult = 1) {
        InclusiveRect r{9, 9, 9, 9};
        EXPECT_EQ(DibFindOccupiedRect(dib, &r, p), expectedResult);
        return Rect{r.left, r.top, r.right, r.bottom};
    }
    std::vector<COLORREF> colors;
    HPALETTE palette = 0;
};

// Left lies beyond right and top beyond bottom, so no box around a real pixel can equal it.
const Rect kEmpty{1, 1, 0, 0};

TEST_F(Crop, FindsTheBoundingBox) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> occupied; // (x, y)
        int width, height;
        Rect expected;
    };
    // Rows are padded to a multiple of 4 bytes: width 9 takes 12 and 130 takes 132, while 128 and
    // 256 leave no gap between rows. In "two pixels", (2, 5) gives left and bottom and (7, 1)
    // gives top and right, hence {2, 1, 7, 5}.
    const Case cases[] = {
        {"all background", {}, 9, 7, kEmpty},
        {"one background pixel", {}, 1, 1, kEmpty},
        {"one pixel", {{3, 4}}, 9, 7, {3, 4, 3, 4}},
        {"first column and last row", {{0, 2}, {5, 6}}, 9, 7, {0, 2, 5, 6}},
        {"two pixels", {{2, 5}, {7, 1}}, 9, 7, {2, 1, 7, 5}},
        {"far corners", {{0, 0}, {8, 6}}, 9, 7, {0, 0, 8, 6}},
        {"gap rows do not split", {{4, 0}, {4, 6}}, 9, 7, {4, 0, 4, 6}},
        {"wide rows", {{40, 3}, {70, 3}, {1, 9}}, 100, 10, {1, 3, 70, 9}},
        {"rows end to end", {{70, 3}, {5, 20}, {127, 21}}, 128, 24, {5, 3, 127, 21}},
        {"rows end to end, one pixel", {{0, 23}}, 128, 24, {0, 23, 0, 23}},
        {"padded wide rows", {{33, 0}, {90, 5}, {129, 2}}, 130, 6, {33, 0, 129, 5}},
        {"all background, end to end", {}, 256, 16, kEmpty},
        {"in the overlapping tail", {{35, 1}}, 40, 2, {35, 1, 35, 1}},
        {"in the overlapping head", {{2, 1}}, 40, 2, {2, 1, 2, 1}},
        {"head and tail of padded rows", {{1, 0}, {68, 2}}, 70, 3, {1, 0, 68, 2}},
    };
    for (const Case& c : cases) {
        Image image = Filled(c.width, c.height, W);
        for (auto [x, y] : c.occupied)
            image[y][x] = 17;
        HGLOBAL dib = Dib(image);
        EXPECT_EQ(Find(dib, palette), c.expected) << c.what;
    }
}

TEST_F(Crop, MatchesAPlainSearchOnManyShapes) {
    std::uint32_t seed = 1;
    // The seed is fixed, so every run tries the same shapes. The unsigned arithmetic wraps, and
    // bits 8 to 23 are returned: the first call gives 50814, which makes the first width 1 + 50814
    // % 300 = 115.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + static_cast<int>(next() % 300),
                  height = 1 + static_cast<int>(next() % 12);
        Image image = Filled(width, height, W);
        // Zero to three marks, which may fall on the same pixel; with none, expected stays kEmpty.
        const int marks = static_cast<int>(next() % 4);
        Rect expected = kEmpty;
        for (int m = 0; m < marks; ++m) {
            const int x = static_cast<int>(next() % width), y = static_cast<int>(next() % height);
            image[y][x] = 3;
            // The first mark must replace kEmpty before the minimum and maximum are taken: from
            // {1, 1, 0, 0}, a mark at (5, 5) would otherwise give {1, 1, 5, 5}.
            if (expected == kEmpty) expected = {x, y, x, y};
            expected = {std::min(expected.left, x), std::min(expected.top, y),
                        std::max(expected.right, x), std::max(expected.bottom, y)};
        }
        HGLOBAL dib = MakeDib8(image);
        SetColorTable(dib, colors);
        EXPECT_EQ(Find(dib, palette), expected) << width << "x" << height << " round " << round;
        GlobalFree(dib);
    }
}

TEST_F(Crop, BackgroundIsNearestToWhite) {
    // No pure white: index 2 (250, 250, 250) is the background.
    const HPALETTE noWhite = MakePalette({RGB(0, 0, 0), RGB(10, 10, 10), RGB(250, 250, 250)});
    // The table set by Dib is the fixture's, but the palette passed to Find decides the
    // background, so only the 0 in the centre counts as occupied.
    HGLOBAL dib = Dib({{2, 2, 2}, {2, 0, 2}, {2, 2, 2}});
    EXPECT_EQ(Find(dib, noWhite), (Rect{1, 1, 1, 1}));
    DeleteObject(noWhite);
}

TEST_F(Crop, OtherDepthsAndRefusals) {
    for (int bits : {4, 24}) {
        HGLOBAL dib = MakeDib(4, 4, bits);
        keep.push_back(dib);
        // These depths are accepted but count as having nothing occupied: the call returns 1 with
        // an empty box, and the crop below is the blank 10 x 10 bitmap with origin (0, 0).
        EXPECT_EQ(Find(dib, palette), kEmpty) << bits;
        std::int16_t origin[2] = {5, 5};
        HGLOBAL crop = DibCropWithPalette(dib, palette, origin);
        ASSERT_NE(crop, 0u);
        keep.push_back(crop);
        EXPECT_EQ(ReadDib8(crop), Filled(10, 10, W));
        EXPECT_EQ(origin[0], 0);
        EXPECT_EQ(origin[1], 0);
    }
    EXPECT_EQ(Find(0, palette, 0), kEmpty);
    EXPECT_EQ(Find(Dib({{1}}), 0, 0), kEmpty);
    std::int16_t origin[2] = {5, 5};
    EXPECT_EQ(DibCropWithPalette(0, palette, origin), 0u);
    EXPECT_EQ(DibCrop(0, origin), 0u);
    // A refused crop leaves the origin as the caller set it, unlike the blank crop above, which
    // writes 0.
    EXPECT_EQ(origin[0], 5);
    EXPECT_EQ(DibIsOccupied(0), 0);

    // A header claiming more rows than its block holds is not read.
    HGLOBAL shortBlock = Dib({{1, 1}, {1, 1}});
    // The block holds two rows of 4 bytes, 8 in all; 1000 rows would need 4000.
    static_cast<BITMAPINFOHEADER*>(GlobalLock(shortBlock))->biHeight = 1000;
    GlobalUnlock(shortBlock);
    EXPECT_EQ(Find(shortBlock, palette, 0), kEmpty);
    EXPECT_EQ(DibCropWithPalette(shortBlock, palette, origin), 0u);
}

TEST_F(Crop, CutsTheOccupiedAreaWithItsOrigin) {
    Image image = Filled(9, 7, W);
    // The marks at (2, 5) and (7, 1) span columns 2 to 7 and rows 1 to 5: a 6 x 5 crop with origin
    // (2, 1).
    image[5][2] = 17;
    image[1][7] = 250; // no colour-table entry in the crop's 236: the value stays
    HGLOBAL dib = Dib(image);
    std::int16_t origin[2] = {};
    HGLOBAL crop = DibCropWithPalette(dib, palette, origin);
    ASSERT_NE(crop, 0u);
    keep.push_back(crop);
    EXPECT_EQ(origin[0], 2);
    EXPECT_EQ(origin[1], 1);
    Image expected = Filled(6, 5, W);
    // Positions move by the origin: (2, 5) becomes (0, 4) and (7, 1) becomes (5, 0).
    expected[4][0] = 17;
    expected[0][5] = 250;
    EXPECT_EQ(ReadDib8(crop), expected);
    EXPECT_EQ(TableColor(crop, 17), colors[17]);
    EXPECT_EQ(TableColor(crop, 235), colors[235]);

    // With its own table, and a single pixel.
    Image one = Filled(5, 5, W);
    one[3][4] = 9;
    HGLOBAL crop1 = DibCrop(Dib(one), origin);
    ASSERT_NE(crop1, 0u);
    keep.push_back(crop1);
    EXPECT_EQ(ReadDib8(crop1), (Image{{9}}));
    EXPECT_EQ(origin[0], 4);
    EXPECT_EQ(origin[1], 3);
    EXPECT_EQ(DibIsOccupied(Dib(one)), 1);
}

TEST_F(Crop, NothingOccupiedGivesABlankTen) {
    HGLOBAL dib = Dib(Filled(30, 20, W));
    EXPECT_EQ(DibIsOccupied(dib), 0);
    std::int16_t origin[2] = {7, 7};
    HGLOBAL crop = DibCrop(dib, origin);
    ASSERT_NE(crop, 0u);
    keep.push_back(crop);
    EXPECT_EQ(ReadDib8(crop), Filled(10, 10, W));
    EXPECT_EQ(origin[0], 0);
    EXPECT_EQ(origin[1], 0);

    // No memory for the crop, or for setting its colour table: 0. A crop
    // given has the palette's colours and the pixels.
    HGLOBAL occupied = Dib(Filled(3, 3, 1));
    const auto colours = [](HGLOBAL dib) {
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(dib));
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
        std::vector<std::uint8_t> table(bytes + header->biSize, bytes + DibPixelOffset(header));
        GlobalUnlock(dib);
        return table;
    };
    HGLOBAL reference = DibCropWithPalette(occupied, palette, origin);
    ASSERT_NE(reference, 0u);
    const std::vector<std::uint8_t> table = colours(reference);
    GlobalFree(reference);
    HGLOBAL cut = 0;
    FaultSweep("DibCropWithPalette")
        .Faults({Fault::kMemory})
        .Body([&] { cut = DibCropWithPalette(occupied, palette, origin); })
        .Check([&](const FaultCase& c) {
            if (!c.met) {
                EXPECT_NE(cut, 0u);
            }
            if (cut == 0) return;
            EXPECT_EQ(ReadDib8(cut), Filled(3, 3, 1)) << c.Name();
            EXPECT_EQ(colours(cut), table) << c.Name();
            GlobalFree(cut);
        })
        .Run();
}

// Writes the packed bitmap after a 14-byte BMP file header. The file's copy
// of the header gets biSizeImage, which DibCreate leaves 0 (allowed for
// BI_RGB): a peer reads only a bitmap well formed in every field, since what
// one makes of a zero field can change with an update of it.
void WriteBmp(const std::string& path, HGLOBAL dib) {
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(dib));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    const std::uint32_t size = GlobalSize(dib);
    const std::uint32_t pixels = DibPixelOffset(header);
    Bytes file;
    file.U8('B').U8('M').U32(14 + size).U32(0).U32(14 + pixels);
    file.Append(bytes, size);
    GlobalUnlock(dib);
    if (file.U32At(14 + 20) == 0) {
        const std::uint32_t image = size - pixels;
        for (int i = 0; i < 4; ++i)
            file.data[14 + 20 + i] = static_cast<std::uint8_t>(image >> (8 * i));
    }
    WriteFile(path, file);
}

// Returns what the command prints on standard output, or an empty string if it can't be started.
// The exit status is dropped; callers add 2>&1 so that error text shows up in the failed
// comparison.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

TEST_F(Crop, CropOpensInImageMagick) {
    // The programs by the paths run below, so that a machine with another
    // convert first on its PATH skips rather than fails.
    if (!test::HaveTool("/usr/bin/identify") || !test::HaveTool("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // The crop's table has 236 entries: the background must lie among them
    // for the file to be a valid BMP, so white sits at index 10 here.
    std::vector<COLORREF> table = Ramp(236);
    table[10] = RGB(255, 255, 255);
    Image image = Filled(40, 30, 10);
    for (int y = 4; y < 11; ++y)
        for (int x = 3; x < 16; ++x)
            image[y][x] = static_cast<std::uint8_t>(11 + (7 * x + 13 * y) % 200);
    image[4][3] = 10; // the area keeps background pixels inside it
    // A source of 236 colours, as DibCreate makes them.
    HGLOBAL fresh = DibCreate(40, 30);
    keep.push_back(fresh);
    SetColorTable(fresh, table);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(fresh));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    for (int y = 0; y < 30; ++y)
        std::memcpy(bytes + DibPixelOffset(header) + DibRowOffset(header, y), image[y].data(), 40);
    GlobalUnlock(fresh);
    std::int16_t origin[2] = {};
    HGLOBAL crop = DibCrop(fresh, origin);
    ASSERT_NE(crop, 0u);
    keep.push_back(crop);
    EXPECT_EQ(origin[0], 3);
    EXPECT_EQ(origin[1], 4);
    // The crop's own pixels: the area cut out of the source.
    Image area;
    for (int y = 0; y < 7; ++y)
        area.emplace_back(image[4 + y].begin() + 3, image[4 + y].begin() + 16);
    EXPECT_EQ(ReadDib8(crop), area);
    TempDir dir;
    const std::string path = dir.File("crop.bmp");
    WriteBmp(path, crop);

    // Only standard output is compared: what a version writes on stderr, and
    // the layout of its txt: format, are its own; rgb: is the bare pixels.
    EXPECT_EQ(Output("/usr/bin/identify -format '%w %h' '" + path + "' 2>/dev/null"), "13 7");
    std::string expected;
    for (const auto& row : area)
        for (const std::uint8_t index : row)
            for (const std::uint8_t channel :
                 {GetRValue(table[index]), GetGValue(table[index]), GetBValue(table[index])})
                expected += static_cast<char>(channel);
    EXPECT_EQ(Output("/usr/bin/convert '" + path + "' -depth 8 rgb:- 2>/dev/null"), expected);
}

} // namespace

} // namespace zebavi::test
