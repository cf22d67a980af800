// Rectangle transfer between 8-bit packed bitmaps: modes, key, checker
// phase, clipping on both sides, refused bitmaps.
#include <gtest/gtest.h>

#include "imaging/toolkit.h"
#include "support/packed_bitmap.h"
#include "support/toolkit_fixture.h"

namespace zebavi::test {

namespace {

constexpr std::uint8_t K = 255; // the key: white sits at index 255

class Transfer : public ToolkitFixture {
  protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        palette = palettes.emplace_back(WhiteAt255());
    }
    // Copies into a fresh destination image and returns what it holds after.
    Image Run(const Image& destination, int x, int y, int w, int h, const Image& source, int sx,
              int sy, std::uint16_t mode = XFER_COPY) {
        HGLOBAL d = Keep(MakeDib8(destination));
        HGLOBAL s = Keep(MakeDib8(source));
        DibCopyRect(d, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), s,
                    static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy), 0, palette, mode);
        EXPECT_EQ(ReadDib8(s), source) << "the source is only read";
        return ReadDib8(d);
    }

    HPALETTE palette = 0;
};

TEST_F(Transfer, EachModeOnePixelAtATime) {
    const Image source = {{10, K, 20, 30}, {K, 40, 50, K}};
    const Image destination = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    struct Case {
        std::uint16_t mode;
        Image expected;
    } cases[] = {
        {XFER_COPY, source},
        {XFER_TRANSPARENT, {{10, 2, 20, 30}, {5, 40, 50, 8}}},
        // Lowest row in memory (the bottom one) begins with the key; the top
        // row, with one row left, begins with the source.
        {XFER_CHECKER, {{10, K, 20, K}, {K, 40, K, K}}},
        {XFER_SILHOUETTE, {{K, 2, K, K}, {5, K, K, 8}}},
        {XFER_INVERT, {{245, 2, 235, 225}, {5, 215, 205, 8}}},
        {XFER_XOR, {{1 ^ 10, 2 ^ K, 3 ^ 20, 4 ^ 30}, {5 ^ K, 6 ^ 40, 7 ^ 50, 8 ^ K}}},
        {7, source},                              // any other value copies
        {255, source},                            // the largest byte too
        {256, source},                            // above 255: reduced to the low 8 bits (0, copy)
        {257, {{10, 2, 20, 30}, {5, 40, 50, 8}}}, // 257 & 255 = 1, transparent
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(destination, 0, 0, 4, 2, source, 0, 0, c.mode), c.expected)
            << "mode " << c.mode;
}

TEST_F(Transfer, WideRowsMatchThePixelRule) {
    // Rows long enough for the 64- and 16-pixel groups and a tail, at an odd
    // offset, against each mode's rule applied pixel by pixel.
    const int width = 150, height = 3, offset = 5;
    Image source = Filled(width, height, 0), destination = Filled(width + offset, height, 0);
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (auto& row : source)
        for (auto& v : row)
            v = next() < 80 ? K : next();
    for (auto& row : destination)
        for (auto& v : row)
            v = next();
    for (std::uint16_t mode = XFER_COPY; mode <= XFER_XOR; ++mode) {
        Image expected = destination;
        for (int y = 0; y < height; ++y) {
            // Rows in memory from the bottom: image row 2 first, keyed first.
            const bool keyFirst = y == height - 1 || (y + 1) % 2 == 0;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t s = source[y][x];
                std::uint8_t& d = expected[y][x + offset];
                switch (mode) {
                case XFER_COPY:
                    d = s;
                    break;
                case XFER_TRANSPARENT:
                    d = s != K ? s : d;
                    break;
                case XFER_CHECKER:
                    d = (x % 2 == 0) == keyFirst ? K : s;
                    break;
                case XFER_SILHOUETTE:
                    d = s != K ? K : d;
                    break;
                case XFER_INVERT:
                    d = s != K ? static_cast<std::uint8_t>(255 - s) : d;
                    break;
                case XFER_XOR:
                    d = static_cast<std::uint8_t>(d ^ s);
                    break;
                }
            }
        }
        EXPECT_EQ(Run(destination, offset, 0, width, height, source, 0, 0, mode), expected)
            << "mode " << mode;
    }
}

TEST_F(Transfer, KeyIsNearestToWhiteOfThePalette) {
    // No pure white: index 2 (250, 250, 250) is nearest.
    HPALETTE grey = Palette({RGB(0, 0, 0), RGB(200, 200, 200), RGB(250, 250, 250)});
    HGLOBAL d = Keep(MakeDib8({{1, 1, 1}}));
    HGLOBAL s = Keep(MakeDib8({{2, 3, 2}}));
    DibCopyRect(d, 0, 0, 3, 1, s, 0, 0, 0, grey, XFER_TRANSPARENT);
    EXPECT_EQ(ReadDib8(d), (Image{{1, 3, 1}}));
}

TEST_F(Transfer, CheckerPhaseFollowsRowsLeft) {
    const std::uint8_t S = 7;
    // Image rows top-down; the lowest row in memory is the last one listed.
    const Image fourByFour = {{S, K, S, K}, {K, S, K, S}, {S, K, S, K}, {K, S, K, S}};
    EXPECT_EQ(Run(Filled(4, 4, 0), 0, 0, 4, 4, Filled(4, 4, S), 0, 0, XFER_CHECKER), fourByFour);
    const Image threeByThree = {{S, K, S}, {K, S, K}, {K, S, K}};
    EXPECT_EQ(Run(Filled(3, 3, 0), 0, 0, 3, 3, Filled(3, 3, S), 0, 0, XFER_CHECKER), threeByThree);
    // The phase belongs to the transferred rectangle, not to the bitmap.
    const Image placed = {
        {0, 0, 0, 0, 0}, {0, S, K, S, 0}, {0, K, S, K, 0}, {0, K, S, K, 0}, {0, 0, 0, 0, 0}};
    EXPECT_EQ(Run(Filled(5, 5, 0), 1, 1, 3, 3, Filled(3, 3, S), 0, 0, XFER_CHECKER), placed);
}

TEST_F(Transfer, ClipsLeftOfDestination) {
    // x = -3, width 10: source columns 3 .. 9 land on destination columns 0 .. 6.
    const Image out = Run(Filled(8, 1, 0), -3, 0, 10, 1, Numbered(12, 1), 0, 0);
    EXPECT_EQ(out, (Image{{3, 4, 5, 6, 7, 8, 9, 0}}));
    // With a source corner at x 1: columns 4 .. 10; the destination holds 7 of them.
    const Image seven = Run(Filled(7, 1, 0), -3, 0, 10, 1, Numbered(12, 1), 1, 0);
    EXPECT_EQ(seven, (Image{{4, 5, 6, 7, 8, 9, 10}}));
}

TEST_F(Transfer, ClipsTopOfSource) {
    // Source y = -2, height 5: source rows 0 .. 2 go to destination rows 3 .. 5.
    const Image out = Run(Filled(2, 7, 0), 0, 1, 2, 5, Numbered(2, 3), 0, -2);
    const Image expected = {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {16, 17}, {32, 33}, {0, 0}};
    EXPECT_EQ(out, expected);
}

TEST_F(Transfer, ClipsTopOfDestinationAndLeftOfSource) {
    // y = -1 drops the first source row; source x = -2 moves the destination right by 2.
    const Image out = Run(Filled(5, 3, 0), 0, -1, 4, 3, Numbered(4, 3), -2, 0);
    const Image expected = {{0, 0, 16, 17, 0}, {0, 0, 32, 33, 0}, {0, 0, 0, 0, 0}};
    EXPECT_EQ(out, expected);
}

TEST_F(Transfer, ClipsRightAndBottomWithoutMovingTheOtherCorner) {
    // A 4 x 4 source at (2, 1) of a 4 x 3 destination: only the top-left 2 x 2 fits.
    const Image out = Run(Filled(4, 3, 0), 2, 1, 4, 4, Numbered(4, 4), 0, 0);
    const Image expected = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 16, 17}};
    EXPECT_EQ(out, expected);
    // Past the source's right and bottom edges: 2 x 1 from source (2, 2).
    const Image part = Run(Filled(3, 2, 0), 0, 0, 3, 2, Numbered(4, 3), 2, 2);
    EXPECT_EQ(part, (Image{{34, 35, 0}, {0, 0, 0}}));
}

TEST_F(Transfer, SourceLargerThanDestinationFitsAtTopLeft) {
    const Image out = Run(Filled(2, 2, 0), 0, 0, 5, 5, Numbered(5, 5), 1, 1);
    EXPECT_EQ(out, (Image{{17, 18}, {33, 34}}));
}

TEST_F(Transfer, SinglePixel) {
    const Image out = Run(Filled(3, 3, 0), 2, 1, 1, 1, Numbered(3, 3), 1, 2);
    EXPECT_EQ(out, (Image{{0, 0, 0}, {0, 0, 33}, {0, 0, 0}}));
}

TEST_F(Transfer, NothingChangesOutsideOrEmpty) {
    const Image before = Filled(4, 4, 9);
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy;
    } cases[] = {
        {"right of destination", 4, 0, 2, 2, 0, 0},
        {"below destination", 0, 4, 2, 2, 0, 0},
        {"left of destination", -2, 0, 2, 2, 0, 0},
        {"above destination", 0, -3, 2, 3, 0, 0},
        {"source outside right", 0, 0, 2, 2, 4, 0},
        {"source outside top", 0, 0, 2, 2, 0, -2},
        {"width 0", 0, 0, 0, 2, 0, 0},
        {"height 0", 0, 0, 2, 0, 0, 0},
        {"negative width", 0, 0, -2, 2, 0, 0},
        // Corners whose 16-bit arithmetic wraps give empty rectangles.
        {"wrapping destination", 32000, 0, 1000, 2, 0, 0},
        {"wrapping source", 3, 0, 2, 2, -32000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(before, c.x, c.y, c.w, c.h, Numbered(4, 4), c.sx, c.sy), before) << c.name;
}

TEST_F(Transfer, OnlyEightBitPairsAreTransferred) {
    for (int sourceBits : {1, 4, 8, 24})
        for (int destinationBits : {1, 4, 8, 24}) {
            if (sourceBits == 8 && destinationBits == 8) continue;
            HGLOBAL s = Keep(MakeDib(4, 4, sourceBits));
            HGLOBAL d = Keep(MakeDib(4, 4, destinationBits));
            auto* sb = static_cast<std::uint8_t*>(GlobalLock(s));
            std::memset(sb + 40, 0x5A, GlobalSize(s) - 40);
            GlobalUnlock(s);
            DibCopyRect(d, 0, 0, 4, 4, s, 0, 0, 0, palette, XFER_COPY);
            auto* db = static_cast<const std::uint8_t*>(GlobalLock(d));
            for (std::uint32_t i = 40; i < GlobalSize(d); ++i)
                ASSERT_EQ(db[i], 0) << sourceBits << " -> " << destinationBits << " at " << i;
            GlobalUnlock(d);
        }
}

TEST_F(Transfer, HandlesOfZeroChangeNothing) {
    HGLOBAL d = Keep(MakeDib8(Filled(2, 2, 1)));
    HGLOBAL s = Keep(MakeDib8(Filled(2, 2, 2)));
    DibCopyRect(0, 0, 0, 2, 2, s, 0, 0, 0, palette, XFER_COPY);
    DibCopyRect(d, 0, 0, 2, 2, 0, 0, 0, 0, palette, XFER_COPY);
    DibCopyRect(d, 0, 0, 2, 2, s, 0, 0, 0, 0, XFER_COPY);
    EXPECT_EQ(ReadDib8(d), Filled(2, 2, 1));
}

TEST_F(Transfer, XorTwiceRestores) {
    const Image destination = Numbered(5, 3);
    HGLOBAL d = Keep(MakeDib8(destination));
    HGLOBAL s = Keep(MakeDib8({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}));
    DibCopyRect(d, 1, 0, 4, 3, s, 0, 0, 0, palette, XFER_XOR);
    EXPECT_NE(ReadDib8(d), destination);
    DibCopyRect(d, 1, 0, 4, 3, s, 0, 0, 0, palette, XFER_XOR);
    EXPECT_EQ(ReadDib8(d), destination);
}

TEST_F(Transfer, LeavesRowPaddingAlone) {
    // 3-pixel rows have one padding byte each; MakeDib8 fills it with 0xEE.
    HGLOBAL d = Keep(MakeDib8(Filled(3, 2, 0)));
    HGLOBAL s = Keep(MakeDib8(Filled(3, 2, 1), 0x11));
    DibCopyRect(d, 0, 0, 3, 2, s, 0, 0, 0, palette, XFER_COPY);
    auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(d));
    const std::uint8_t expected[8] = {1, 1, 1, 0xEE, 1, 1, 1, 0xEE};
    EXPECT_EQ(std::memcmp(bytes + 1064, expected, 8), 0);
    GlobalUnlock(d);
}

TEST_F(Transfer, RefusesHeadersThatClaimMoreThanTheBlock) {
    // Each block one byte short of what its header claims: nothing is read or
    // written (the sanitizer build would report a stray access).
    for (bool shortSource : {true, false}) {
        HGLOBAL s = Keep(MakeDib8(Filled(8, 8, 3)));
        HGLOBAL d = Keep(MakeDib8(Filled(8, 8, 4)));
        HGLOBAL shortened = GlobalReAlloc(shortSource ? s : d, 1064 + 64 - 1, 0);
        ASSERT_NE(shortened, 0u);
        DibCopyRect(d, 0, 0, 8, 8, s, 0, 0, 0, palette, XFER_COPY);
        auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(d));
        EXPECT_EQ(bytes[1064], 4) << (shortSource ? "short source" : "short destination");
        GlobalUnlock(d);
    }
    // A negative height is refused too.
    HGLOBAL s = Keep(MakeDib8(Filled(2, 2, 3)));
    HGLOBAL d = Keep(MakeDib8(Filled(2, 2, 4)));
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(s));
    header->biHeight = -2;
    GlobalUnlock(s);
    DibCopyRect(d, 0, 0, 2, 2, s, 0, 0, 0, palette, XFER_COPY);
    EXPECT_EQ(ReadDib8(d), Filled(2, 2, 4));
}

TEST_F(Transfer, LargeBitmapsReachEveryRow) {
    // 300 x 300 is well past 64 KB of pixels: the top row and the bottom row.
    HGLOBAL s = Keep(MakeDib8(Filled(300, 300, 6)));
    HGLOBAL d = Keep(MakeDib8(Filled(300, 300, 0)));
    DibCopyRect(d, 0, 0, 300, 300, s, 0, 0, 0, palette, XFER_COPY);
    EXPECT_EQ(ReadDib8(d), Filled(300, 300, 6));
}

TEST_F(Transfer, WithinOneBitmapPixelsGoLeftToRight) {
    // Same bitmap, one column to the right: each pixel copies the one just written.
    HGLOBAL dib = Keep(MakeDib8({{1, 2, 3, 4}}));
    DibCopyRect(dib, 1, 0, 3, 1, dib, 0, 0, 0, palette, XFER_COPY);
    EXPECT_EQ(ReadDib8(dib), (Image{{1, 1, 1, 1}}));
    HGLOBAL other = Keep(MakeDib8({{1, 2, 3, 4}}));
    DibCopyRect(other, 0, 0, 3, 1, other, 1, 0, 0, palette, XFER_COPY);
    EXPECT_EQ(ReadDib8(other), (Image{{2, 3, 4, 4}}));
}

TEST(TransferRows, WalksRowsBySkips) {
    // Two rows of 3 from rows of 5 (source) and 4 (destination).
    const std::uint8_t source[10] = {1, 2, 3, 90, 91, 4, 5, 6, 92, 93};
    std::uint8_t destination[8] = {0, 0, 0, 80, 0, 0, 0, 81};
    TransferRows(2, 3, 2, 1, source, destination, XFER_COPY, 0);
    const std::uint8_t expected[8] = {1, 2, 3, 80, 4, 5, 6, 81};
    EXPECT_EQ(std::memcmp(destination, expected, 8), 0);
}

} // namespace

} // namespace zebavi::test
