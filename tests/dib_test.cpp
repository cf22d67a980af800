// Packed-bitmap layout, colour-table sizes, row lengths and the toolkit's
// inclusive rectangles.
#include <gtest/gtest.h>

#include "imaging/toolkit.h"
#include "support/packed_bitmap.h"

namespace zebavi::test {

namespace {

// Only the fields set here are non-zero. A clrUsed of 0 leaves the table size to the bit count,
// and biSize is the plain 40-byte header with nothing between it and the colour table.
BITMAPINFOHEADER Header(int width, int height, int bitCount, std::uint32_t clrUsed = 0) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    h.biClrUsed = clrUsed;
    return h;
}

// Each table entry takes 4 bytes. With biClrUsed 0 the bit count decides, so 4 bits give 16 x 4 =
// 64 and 24 bits give none. A non-zero biClrUsed wins even where the depth needs no table: 24 bits
// with 16 used still gives 64.
TEST(DibColorTableSize, FollowsClrUsedThenBitCount) {
    struct Case {
        int bitCount;
        std::uint32_t clrUsed;
        int size;
    } cases[] = {
        {1, 0, 8},         {4, 0, 64},      {8, 0, 1024}, {24, 0, 0},
        {16, 0, 0},        {8, 16, 64},     {24, 16, 64}, {1, 236, 944},
        {8, 16383, 65532}, {8, 0x10000, 0}, // the high half alone: not 0, so 4 x its low 16 bits
        {8, 0x10010, 64},
    };
    for (const Case& c : cases) {
        const BITMAPINFOHEADER h = Header(1, 1, c.bitCount, c.clrUsed);
        EXPECT_EQ(DibColorTableSize(&h), c.size) << c.bitCount << " bits, " << c.clrUsed;
    }
}

TEST(DibLayout, PixelRowsFollowHeaderAndTable) {
    BITMAPINFOHEADER h = Header(4, 4, 8);
    // Header 40 plus 256 entries of 4 bytes: 40 + 1024 = 1064. With 16 colours used it becomes 40
    // + 64 = 104.
    EXPECT_EQ(DibPixelOffset(&h), 1064u);
    h.biClrUsed = 16;
    EXPECT_EQ(DibPixelOffset(&h), 104u);
    h.biSize = 64; // a larger header moves the table
    EXPECT_EQ(DibPixelOffset(&h), 128u);
}

// A row is rounded up to whole 32-bit units: 33 pixels of 1 bit give (33 + 31) / 32 = 2 units, or
// 8 bytes. The sum is kept in 16 bits, so 65504 + 31 = 65535 is the last that fits and gives 2047
// units, 8188 bytes.
TEST(DibRowLength, SixteenBitArithmetic) {
    struct Case {
        int width, bitCount, length;
    } cases[] = {
        {1, 1, 4},        {33, 1, 8},      {5, 4, 4}, {3, 24, 12},
        {8188, 8, 8188},  {1, 8, 4},       {0, 8, 0}, {65504, 1, 8188},
        {2729, 24, 8188}, {0x10005, 8, 8}, // only the low 16 bits of biWidth count
        {8189, 8, 0},                      // 65512 + 31 wraps past 16 bits
    };
    for (const Case& c : cases) {
        const BITMAPINFOHEADER h = Header(c.width, 1, c.bitCount);
        EXPECT_EQ(DibRowLength(&h), c.length) << c.width << " x " << c.bitCount;
    }
}

// Rows are stored bottom up, so the offset is (height - 1 - row) x row length. Row 4 of 10 has
// five rows before it in the block: 5 x 8 = 40.
TEST(DibRowOffset, TopRowIsLastInTheBlock) {
    const BITMAPINFOHEADER h = Header(5, 10, 8); // rows of 8 bytes
    EXPECT_EQ(DibRowOffset(&h, 0), 9 * 8);
    EXPECT_EQ(DibRowOffset(&h, 9), 0);
    EXPECT_EQ(DibRowOffset(&h, 4), 5 * 8);
}

TEST(DibGetSize, ReadsLow16BitsOfWidthAndHeight) {
    HGLOBAL dib = MakeDib(7, 3, 8);
    std::int16_t size[2] = {-1, -1};
    DibGetSize(dib, size);
    EXPECT_EQ(size[0], 7);
    EXPECT_EQ(size[1], 3);
    EXPECT_EQ(DibGetBitCount(dib), 8);
    GlobalFree(dib);

    // A null handle must leave the caller's array as it was, so it starts with values that no call
    // here would store.
    std::int16_t untouched[2] = {11, 12};
    DibGetSize(0, untouched);
    EXPECT_EQ(untouched[0], 11);
    EXPECT_EQ(untouched[1], 12);
    EXPECT_EQ(DibGetBitCount(0), 0);
    // A block too small for a header is no bitmap.
    HGLOBAL tiny = GlobalAlloc(GHND, 39);
    // The array still holds 11 and 12 from the null-handle check, so one byte less than the
    // 40-byte header must not change it either.
    DibGetSize(tiny, untouched);
    EXPECT_EQ(untouched[0], 11);
    EXPECT_EQ(DibGetBitCount(tiny), 0);
    GlobalFree(tiny);
}

TEST(DibCheckLayout, RefusesHeadersTheBlockCannotHold) {
    struct Case {
        const char* name;
        int width, height, bitCount;
        std::uint32_t clrUsed;
        std::int64_t blockDelta; // bytes added to (or removed from) the exact size
        bool accepted;
    } cases[] = {
        {"exact", 5, 4, 8, 0, 0, true},
        {"one byte short", 5, 4, 8, 0, -1, false},
        {"widest 8-bit row", 8188, 1, 8, 0, 0, true},
        {"row past 16 bits", 8189, 1, 8, 0, 0, false},
        {"negative height", 5, -4, 8, 0, 0, false},
        {"negative width", -5, 4, 8, 0, 0, false},
        {"empty", 0, 0, 8, 0, 0, true},
        {"24-bit", 3, 2, 24, 0, 0, true},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h = Header(c.width, c.height, c.bitCount, c.clrUsed);
        // A negative height counts as no rows, which keeps the computed block size positive. The
        // refusal then has to come from the height itself.
        std::uint32_t rows = c.height > 0 ? static_cast<std::uint32_t>(c.height) : 0;
        // For the 8189-pixel row DibRowLength gives 0, so this size is only 40 + 1024. A check
        // that trusted the wrapped length would accept that header.
        const std::int64_t exact =
            40 + DibColorTableSize(&h) + std::int64_t{DibRowLength(&h)} * rows;
        // The 64 spare bytes keep the real buffer larger than the size passed in, so the refusal
        // of a block one byte short rests on that argument alone.
        std::vector<std::uint8_t> block(static_cast<std::size_t>(exact + 64));
        std::memcpy(block.data(), &h, sizeof h);
        DibLayout layout{};
        EXPECT_EQ(
            DibCheckLayout(block.data(), static_cast<std::uint32_t>(exact + c.blockDelta), &layout),
            c.accepted)
            << c.name;
    }
    // biSize is taken as the unsigned value it is: a huge one cannot wrap.
    BITMAPINFOHEADER h = Header(4, 4, 8);
    // In 32 bits, 0xFFFFFFF0 + 1024 would wrap to 1008, and with 16 bytes of rows the total of
    // 1024 would seem to fit in 4096.
    h.biSize = 0xFFFFFFF0u;
    std::vector<std::uint8_t> block(4096);
    std::memcpy(block.data(), &h, sizeof h);
    EXPECT_FALSE(DibCheckLayout(block.data(), 4096, nullptr));
    EXPECT_FALSE(DibCheckLayout(block.data(), 39, nullptr));
}

// Right and bottom belong to the rectangle, so its width is right - left + 1. Equal edges hold one
// pixel, and it is empty only once an edge passes its opposite, as with 5 to 4.
TEST(RectIsEmpty, IsInclusive) {
    InclusiveRect onePixel{5, 5, 5, 5}, inverted{5, 5, 4, 5}, noRows{5, 5, 5, 4};
    EXPECT_EQ(RectIsEmpty(&onePixel), 0);
    EXPECT_EQ(RectIsEmpty(&inverted), 1);
    EXPECT_EQ(RectIsEmpty(&noRows), 1);
}

TEST(RectIntersect, KeepsComputedValuesWhenEmpty) {
    InclusiveRect a{0, 0, 9, 9}, b{10, 0, 19, 9}, out{};
    // The result takes the larger left and top and the smaller right and bottom. Here left is 10
    // and right 9, so it is empty, yet those values are stored as computed and not zeroed.
    EXPECT_EQ(RectIntersect(&out, &a, &b), 0);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.right, 9);
    EXPECT_EQ(out.bottom, 9);
    InclusiveRect c{5, 5, 20, 20};
    EXPECT_EQ(RectIntersect(&a, &a, &c), 1); // into an operand
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.top, 5);
    EXPECT_EQ(a.right, 9);
    EXPECT_EQ(a.bottom, 9);
    InclusiveRect column{3, 0, 3, 9}, d{0, 0, 9, 9};
    EXPECT_EQ(RectIntersect(&out, &column, &d), 1); // one column is not empty
}

} // namespace

} // namespace zebavi::test
