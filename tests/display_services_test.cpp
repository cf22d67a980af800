// Platform rectangles, palettes and GDI objects.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/global_memory.h"
#include "platform/display/device_bitmap_table.h"
#include "platform/display/display_test_hooks.h"
#include "platform/display/gdi_objects.h"
#include "platform/display/palette.h"
#include "platform/display/rect.h"
#include "support/packed_bitmap.h"

namespace zebavi::test {

namespace {

// Checks rectangle, palette, bitmap and handle calls both by their return values and by the memory
// they write. Palette and bitmap tests mostly create an object, read it back through its handle,
// delete it and then expect the stale handle to fail. The object count is compared with a reading
// taken at the start, so objects that already exist do not matter. Output buffers are often filled
// with a marker first, which shows which bytes a call wrote.
bool SameRect(const RECT& r, int left, int top, int right, int bottom) {
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

TEST(PlatformRect, SetRectKeepsLow16Bits) {
    RECT r;
    // Edges are cut to 16 bits and read back as signed: 0x12345 leaves 0x2345, 70000 leaves 70000
    // - 65536 = 4464, and -2 stays -2.
    SetRect(&r, 1, -2, 0x12345, 70000);
    EXPECT_TRUE(SameRect(r, 1, -2, 0x2345, 70000 - 65536));
}

TEST(PlatformRect, EmptinessIsExclusive) {
    struct Case {
        RECT rect;
        int empty;
    } cases[] = {
        {{5, 5, 5, 5}, 1}, {{5, 5, 6, 5}, 1}, {{5, 5, 5, 6}, 1},
        {{5, 5, 6, 6}, 0}, {{5, 5, 4, 9}, 1}, {{-3, -3, -2, -2}, 0},
    };
    // Both extents must be positive. {5, 5, 4, 9} is 4 high but its right edge lies left of its
    // left edge, so it is empty; {-3, -3, -2, -2} holds one pixel, as the sign of the coordinates
    // does not matter.
    for (const Case& c : cases)
        EXPECT_EQ(IsRectEmpty(&c.rect), c.empty)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
}

TEST(PlatformRect, IntersectStoresOverlapOrZeros) {
    // The nines in out differ from both expected results, so the zeros checked further down must
    // have been stored by the call.
    RECT a{0, 0, 10, 10}, b{5, 3, 20, 8}, out{9, 9, 9, 9};
    EXPECT_EQ(IntersectRect(&out, &a, &b), 1);
    // The overlap takes the larger left and top, max(0, 5) and max(0, 3), and the smaller right
    // and bottom, min(10, 20) and min(10, 8).
    EXPECT_TRUE(SameRect(out, 5, 3, 10, 8));
    // Touching edges share no pixel under the exclusive rule.
    RECT c{10, 0, 20, 10};
    EXPECT_EQ(IntersectRect(&out, &a, &c), 0);
    EXPECT_TRUE(SameRect(out, 0, 0, 0, 0));
    // A one-column overlap is empty too.
    RECT d{9, 0, 9, 10};
    EXPECT_EQ(IntersectRect(&out, &a, &d), 0);
    EXPECT_TRUE(SameRect(out, 0, 0, 0, 0));
    // The result may be an operand.
    EXPECT_EQ(IntersectRect(&b, &a, &b), 1);
    // b was both operand and result. Clearing the result before reading the operands would have
    // lost 5, 3, 20, 8.
    EXPECT_TRUE(SameRect(b, 5, 3, 10, 8));
}

TEST(Palette, CreateAndReadEntries) {
    const std::size_t before = GdiObjectCount();
    HPALETTE palette = MakePalette({RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)});
    ASSERT_NE(palette, 0u);
    EXPECT_EQ(GdiObjectCount(), before + 1);
    // Asking for zero entries with no buffer returns the palette's size.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    PALETTEENTRY entries[4] = {};
    // From index 1 a palette of three has entries 1 and 2 left; they land at the front of the
    // buffer, in entries[0] and entries[1].
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, entries), 2u); // only those that exist
    EXPECT_EQ(entries[0].peRed, 4);
    EXPECT_EQ(entries[1].peBlue, 9);
    EXPECT_EQ(entries[2].peRed, 0); // not written
    EXPECT_EQ(GetPaletteEntries(palette, 3, 1, entries), 0u);

    std::uint8_t count[2] = {0xAA, 0xAA};
    EXPECT_EQ(GetObject(palette, 2, count), 2);
    // The entry count comes back as two bytes, low byte first. With the 0xAA fill, a call that
    // wrote just the low byte would give 0xAA03 here.
    EXPECT_EQ(count[0] | count[1] << 8, 3);
    EXPECT_EQ(GetObject(palette, 1, count), 0); // too small

    EXPECT_EQ(DeleteObject(palette), 1);
    EXPECT_EQ(GdiObjectCount(), before);
    // A freed handle fails everywhere, never crashes.
    EXPECT_EQ(DeleteObject(palette), 0);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 1, entries), 0u);
    // Failure needs a value of its own, because 0 is a valid palette index.
    EXPECT_EQ(GetNearestPaletteIndex(palette, 0), CLR_INVALID);
    EXPECT_EQ(GetObject(palette, 2, count), 0);
}

TEST(Palette, CreateRefusesBadRecords) {
    EXPECT_EQ(CreatePalette(nullptr), 0u);
    LOGPALETTE record{0x200, 1, {{1, 2, 3, 0}}};
    EXPECT_EQ(CreatePalette(&record), 0u); // version
    record = LOGPALETTE{0x300, 0, {{1, 2, 3, 0}}};
    EXPECT_EQ(CreatePalette(&record), 0u); // no entries
    // This record differs from the refused ones in one field each, so those refusals came from the
    // version and the count.
    record = LOGPALETTE{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE one = CreatePalette(&record);
    EXPECT_NE(one, 0u);
    EXPECT_EQ(DeleteObject(one), 1);
}

TEST(Palette, NearestIsLeastSquaredDistanceLowestIndexOnTie) {
    // Entries 1, 2 and 3 differ in red alone, which makes distances easy to work out, and entry 5
    // repeats entry 0 to force an exact tie.
    HPALETTE palette = MakePalette({RGB(0, 0, 0), RGB(100, 100, 100), RGB(110, 100, 100),
                                    RGB(90, 100, 100), RGB(255, 255, 255), RGB(0, 0, 0)});
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(100, 100, 100)), 1u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(105, 100, 100)), 1u); // tie 1 vs 2
    // Red is 7 away from entry 1 and 3 away from entry 2, so 49 loses to 9.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(107, 100, 100)), 2u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 0, 0)), 0u); // not 5
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(250, 240, 255)), 4u);
    // Asked again, in turn with another palette and another colour (the
    // palette remembers its last answer).
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(250, 240, 255)), 4u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(107, 100, 100)), 2u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(255, 255, 255)), 4u);
    HPALETTE squared = MakePalette({RGB(60, 0, 0), RGB(20, 20, 20)});
    // |d| sums: 60+0+0 = 60 vs 20+20+20 = 60 (a tie); squares: 3600 vs 1200.
    EXPECT_EQ(GetNearestPaletteIndex(squared, RGB(0, 0, 0)), 1u);
    // The same colour has just given 1 for the other palette. A remembered answer must belong to
    // its palette, or this would return 1.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 0, 0)), 0u);
    // The top byte of a palette-index reference is ignored.
    EXPECT_EQ(GetNearestPaletteIndex(palette, PALETTEINDEX(4)), 0u);
    DeleteObject(palette);
    DeleteObject(squared);
}

TEST(Palette, StockDefaultHoldsTwentyStaticColours) {
    HPALETTE stock = GetStockObject(DEFAULT_PALETTE);
    ASSERT_NE(stock, 0u);
    EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), stock);
    EXPECT_EQ(GetStockObject(0), 0u);
    PALETTEENTRY entries[20];
    ASSERT_EQ(GetPaletteEntries(stock, 0, 20, entries), 20u);
    // An OR of 0 proves all three channels are 0; the AND of 0xFF for entry 19 proves all three
    // are full.
    EXPECT_EQ(entries[0].peRed | entries[0].peGreen | entries[0].peBlue, 0);
    EXPECT_EQ(entries[1].peRed, 0x80);
    EXPECT_EQ(entries[7].peGreen, 0xC0);
    EXPECT_EQ(entries[19].peRed & entries[19].peGreen & entries[19].peBlue, 0xFF);
    EXPECT_EQ(GetNearestPaletteIndex(stock, RGB(255, 255, 255)), 19u);
    EXPECT_EQ(GetNearestPaletteIndex(stock, RGB(250, 10, 0)), 13u);
    // Deleting a stock object reports success and keeps it.
    EXPECT_EQ(DeleteObject(stock), 1);
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
}

TEST(DeviceBitmap, CreateDescribeDelete) {
    const std::size_t before = GdiObjectCount();
    // Each row of three pixels carries one padding byte, since rows are rounded up to an even
    // length.
    const std::uint8_t bits[3 * 4] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}; // 3 x 3, rows of 4
    HBITMAP bitmap = CreateBitmap(3, 3, 1, 8, bits);
    ASSERT_NE(bitmap, 0u);
    std::uint8_t record[16];
    std::memset(record, 0xAA, sizeof record);
    // With no buffer the call returns the size of the record, 14; a buffer of 13 is refused rather
    // than partly filled.
    EXPECT_EQ(GetObject(bitmap, 0, nullptr), 14);
    EXPECT_EQ(GetObject(bitmap, 13, record), 0);
    ASSERT_EQ(GetObject(bitmap, 16, record), 14);
    // Fields are stored low byte first: type 0, width 3, height 3, row bytes 4, one plane, 8 bits
    // per pixel, then four zero bytes in place of a pixel pointer.
    const std::uint8_t expected[14] = {0, 0, 3, 0, 3, 0, 4, 0, 1, 8, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record, expected, 14), 0);
    EXPECT_EQ(record[14], 0xAA);
    BITMAP described;
    std::memcpy(&described, record, sizeof described);
    EXPECT_EQ(described.bmWidthBytes, 4);
    EXPECT_EQ(described.bmBitsPixel, 8);

    bool found = platform::WithDeviceBitmap(bitmap, [](platform::DeviceBitmap& b) {
        // Padding is stored with the pixels: 3 rows of 4 make 12 bytes, and byte 4 begins the
        // second row.
        EXPECT_EQ(b.pixels.size(), 12u);
        EXPECT_EQ(b.pixels[4], 4);
    });
    // The expectations inside the callback count only if it ran, so the result is checked as well.
    EXPECT_TRUE(found);
    // A bitmap handle is no palette, and the reverse.
    EXPECT_EQ(GetPaletteEntries(bitmap, 0, 0, nullptr), 0u);
    EXPECT_FALSE(platform::WithDeviceBitmap(GetStockObject(DEFAULT_PALETTE),
                                            [](platform::DeviceBitmap&) {}));
    EXPECT_EQ(DeleteObject(bitmap), 1);
    EXPECT_EQ(DeleteObject(bitmap), 0);
    EXPECT_EQ(GetObject(bitmap, 14, record), 0);
    EXPECT_EQ(GdiObjectCount(), before);
}

TEST(DeviceBitmap, FormatLimits) {
    struct Case {
        int width, height;
        unsigned planes, bits;
        // Rows round up to whole 16-bit words: 17 pixels of 1 bit need 3 bytes and take 4, and 3
        // pixels of 24 bits need 9 and take 10. A width of 32767 at 8 bits would need 32768, more
        // than a signed 16-bit field holds.
        int rowBytes; // 0: refused
    } cases[] = {
        {1, 1, 1, 1, 2},         {17, 1, 1, 1, 4},    {5, 2, 1, 4, 4},  {3, 1, 1, 24, 10},
        {32766, 1, 1, 8, 32766}, {32767, 1, 1, 8, 0}, {0, 1, 1, 8, 0},  {1, 0, 1, 8, 0},
        {1, 1, 2, 8, 0},         {1, 1, 1, 16, 0},    {-1, 1, 1, 8, 0}, {1, 32768, 1, 8, 0},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = CreateBitmap(c.width, c.height, c.planes, c.bits, nullptr);
        EXPECT_EQ(bitmap != 0, c.rowBytes != 0) << c.width << "x" << c.height << "x" << c.bits;
        if (bitmap == 0) continue;
        BITMAP record;
        ASSERT_EQ(GetObject(bitmap, sizeof record, &record), 14);
        EXPECT_EQ(record.bmWidthBytes, c.rowBytes) << c.width << "x" << c.bits;
        DeleteObject(bitmap);
    }
}

TEST(GdiObject, UnknownHandlesFail) {
    std::uint8_t buffer[14];
    EXPECT_EQ(GetObject(0, 14, buffer), 0);
    EXPECT_EQ(DeleteObject(0), 0);
    HGLOBAL block = GlobalAlloc(GHND, 4); // another kind of handle
    EXPECT_EQ(GetObject(block, 14, buffer), 0);
    EXPECT_EQ(DeleteObject(block), 0);
    EXPECT_EQ(GetNearestPaletteIndex(block, 0), CLR_INVALID);
    // The refused DeleteObject must leave the memory block allocated, so that GlobalFree below
    // still has a block to release.
    EXPECT_NE(GlobalSize(block), 0u);
    GlobalFree(block);
}

} // namespace

} // namespace zebavi::test
