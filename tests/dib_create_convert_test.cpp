// New 8-bit bitmaps, and conversion to and from device bitmaps through the
// screen's device context.
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/toolkit.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/display/display_test_hooks.h"
#include "support/color_tables.h"
#include "support/fault_sweep.h"
#include "support/packed_bitmap.h"

namespace zebavi::test {

namespace {

// Checks the packed bitmaps built by DibCreate and DibAllocate, then the round trip made by
// DibFromBitmap and DibToBitmap, mostly by comparing exact block sizes, header fields and pixel
// bytes. Conversion tests build a device bitmap or a packed one, convert it with a chosen palette,
// and read the result back through a lock or a helper. Global blocks have to be locked before
// their bytes are read and unlocked before they are freed. The Conversion fixture compares
// resource counts around each of its tests, so those tests must release whatever they make.
BITMAPINFOHEADER HeaderOf(HGLOBAL dib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, GlobalLock(dib), sizeof header);
    GlobalUnlock(dib);
    return header;
}

TEST(DibCreate, SizesAndHeader) {
    struct Case {
        std::uint16_t width, height;
        std::uint32_t size; // 0: refused
    };
    // The fixed part is 984 bytes: a 40-byte header and 236 colours of 4 bytes. Rows are padded to
    // 4 bytes, so 1 x 1 gives 984 + 4 = 988, and a zero width or height adds no pixel bytes. Width
    // 8188 is already a multiple of four and is the widest accepted here; 8189 would need rows of
    // 8192 bytes and is refused.
    const Case cases[] = {
        {1, 1, 988}, {0, 0, 984}, {0, 5, 984}, {7, 0, 984}, {8188, 2, 984 + 2 * 8188}, {8189, 1, 0},
    };
    for (const Case& c : cases) {
        const HGLOBAL dib = DibCreate(c.width, c.height);
        if (c.size == 0) {
            EXPECT_EQ(dib, 0u) << c.width;
            continue;
        }
        ASSERT_NE(dib, 0u) << c.width;
        EXPECT_EQ(GlobalSize(dib), c.size) << c.width << "x" << c.height;
        const BITMAPINFOHEADER h = HeaderOf(dib);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, 0u);
        EXPECT_EQ(h.biClrUsed, 236u);
        EXPECT_EQ(h.biClrImportant, 0u);
        DibLayout layout;
        auto* bytes = GlobalLock(dib);
        // The layout check is given the block's real size, so header, colour table and rows must
        // agree with what was allocated.
        EXPECT_TRUE(DibCheckLayout(bytes, GlobalSize(dib), &layout));
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
}

TEST(DibAllocate, SizesAnyHeaderAndSetsBiSize) {
    BITMAPINFOHEADER h{};
    h.biSize = 12; // replaced by 40
    h.biWidth = 33;
    h.biHeight = 3;
    h.biBitCount = 1;
    HGLOBAL dib = DibAllocate(h);
    // One bit per pixel means a table of two colours, 8 bytes. A row of 33 bits needs 5 bytes,
    // padded to 8.
    EXPECT_EQ(GlobalSize(dib), 40u + 8 + 3 * 8);
    EXPECT_EQ(HeaderOf(dib).biSize, 40u);
    GlobalFree(dib);
    h.biBitCount = 24;
    h.biClrUsed = 16;
    dib = DibAllocate(h);
    // At 24 bits the table exists only because biClrUsed asks for it: 16 colours are 64 bytes. A
    // row is 33 * 3 = 99 bytes, padded to 100.
    EXPECT_EQ(GlobalSize(dib), 40u + 64 + 3 * 100);
    GlobalFree(dib);
    // Top-down bitmaps, which a negative height denotes, are refused rather than sized by their
    // absolute height.
    h.biHeight = -3;
    EXPECT_EQ(DibAllocate(h), 0u);
    h.biHeight = 0x7FFFFFFF; // beyond 32 bits
    EXPECT_EQ(DibAllocate(h), 0u);
    HGLOBAL created = 0;
    FaultSweep("DibCreate")
        .Faults({Fault::kMemory})
        .Body([&] { created = DibCreate(4, 4); })
        .Check([&](const FaultCase& c) {
            // The result must be 0 exactly in the runs where the memory fault was met.
            EXPECT_EQ(created == 0, c.met);
            GlobalFree(created);
        })
        .Run();
}

// Whatever the heap held before, a new bitmap's colour table and pixels are 0.
TEST(DibAllocate, ColourTableAndPixelsStartAtZero) {
    std::vector<HGLOBAL> dirty;
    for (int i = 0; i < 8; ++i) { // leave used memory behind for the next blocks
        // Each dirty block is 5160 bytes, more than the 5080 that the 64 x 64 bitmap needs, so a
        // freed one is large enough to be handed out again.
        dirty.push_back(GlobalAlloc(GMEM_MOVEABLE, 40 + 1024 + 64 * 64));
        std::memset(GlobalLock(dirty.back()), 0xA5, GlobalSize(dirty.back()));
        GlobalUnlock(dirty.back());
    }
    for (HGLOBAL d : dirty)
        GlobalFree(d);
    // Both bitmaps are created before the loop body runs, so the second cannot reuse the block the
    // first one frees.
    for (const HGLOBAL dib : {DibCreate(64, 64), DibCreate(3, 1)}) {
        ASSERT_NE(dib, 0u);
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(dib));
        // The header is left out because its fields are not zero; everything after it must be.
        const std::vector<std::uint8_t> rest(bytes + 40, bytes + GlobalSize(dib));
        GlobalUnlock(dib);
        EXPECT_EQ(rest, std::vector<std::uint8_t>(rest.size(), 0));
        GlobalFree(dib);
    }
}

// Counts global blocks, GDI objects and device contexts before and after each test, so a leak in a
// conversion fails the test even when its pixels are right. A failed ASSERT leaves the test body
// before its clean-up, so count mismatches reported after one may only be its consequence.
class Conversion : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks = GlobalBlockCount();
        objects = GdiObjectCount();
        contexts = DeviceContextCount();
    }
    void TearDown() override {
        EXPECT_EQ(GlobalBlockCount(), blocks);
        EXPECT_EQ(GdiObjectCount(), objects);
        EXPECT_EQ(DeviceContextCount(), contexts);
    }
    std::size_t blocks = 0, objects = 0, contexts = 0;
};

TEST_F(Conversion, DeviceBitmapToEightBitsAndBack) {
    // A 5 x 3 device bitmap of 8 bits, rows top first, 6 bytes each.
    const std::uint8_t device[] = {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0, 11, 12, 13, 14, 15, 0};
    const HBITMAP bitmap = CreateBitmap(5, 3, 1, 8, device);
    ASSERT_NE(bitmap, 0u);
    const HPALETTE palette = MakePalette(Ramp(256));
    // A depth of 0 keeps the bitmap's own depth, 8 bits here and 24 in a later test.
    const HGLOBAL dib = DibFromBitmap(bitmap, 0, 0, palette);
    ASSERT_NE(dib, 0u);
    const BITMAPINFOHEADER h = HeaderOf(dib);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biClrUsed, 0u);
    // A biClrUsed of 0 stands for the full 256 colours, hence 1024 bytes of table. Device rows are
    // padded to 2 bytes but these to 4, so 5 pixels take 8 bytes instead of 6.
    EXPECT_EQ(GlobalSize(dib), 40u + 1024 + 3 * 8);
    EXPECT_EQ(ReadDib8(dib), (Image{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}));
    EXPECT_EQ(TableColor(dib, 200), Ramp(256)[200]);

    const HBITMAP back = DibToBitmap(dib, palette);
    ASSERT_NE(back, 0u);
    BITMAP description{};
    // GetObject returns the number of bytes it stored, not a plain success flag.
    ASSERT_EQ(GetObject(back, sizeof description, &description), 14);
    EXPECT_EQ(description.bmWidth, 5);
    EXPECT_EQ(description.bmBitsPixel, 8);
    const HGLOBAL again = DibFromBitmap(back, 0, 8, palette);
    EXPECT_EQ(ReadDib8(again), ReadDib8(dib));

    GlobalFree(again);
    GlobalFree(dib);
    DeleteObject(back);
    DeleteObject(bitmap);
    DeleteObject(palette);
}

TEST_F(Conversion, DefaultPaletteAndOtherDepths) {
    // 4-bit device pixels into 24-bit rows through the stock palette (20 colours).
    const std::uint8_t device[] = {0x0F, 0x30}; // pixels 0, 15, 3 (row of 2 bytes)
    const HBITMAP bitmap = CreateBitmap(3, 1, 1, 4, device);
    // Palette 0 selects the stock palette.
    const HGLOBAL dib = DibFromBitmap(bitmap, 0, 24, 0);
    ASSERT_NE(dib, 0u);
    EXPECT_EQ(HeaderOf(dib).biBitCount, 24);
    const std::vector<PALETTEENTRY> stock = PaletteColors(GetStockObject(DEFAULT_PALETTE));
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    for (int x = 0; x < 3; ++x) {
        const PALETTEENTRY e = stock[x == 0 ? 0 : x == 1 ? 15 : 3];
        // There is no colour table at 24 bits, so pixels start right after the header, each stored
        // as blue, green, red.
        EXPECT_EQ(bytes[40 + 3 * x + 2], e.peRed) << x;
        EXPECT_EQ(bytes[40 + 3 * x + 1], e.peGreen) << x;
        EXPECT_EQ(bytes[40 + 3 * x], e.peBlue) << x;
    }
    GlobalUnlock(dib);
    GlobalFree(dib);

    // Compressed rows are not offered: nothing is kept.
    EXPECT_EQ(DibFromBitmap(bitmap, 1, 8, 0), 0u);
    DeleteObject(bitmap);
}

TEST_F(Conversion, DepthChangesGoThroughTheNearestColour) {
    // Palette: black, white, red, dark red.
    const HPALETTE palette =
        MakePalette({RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(100, 0, 0)});
    // 8-bit device pixels 0..3 into 1-bit rows: indices 0 and 1 stay, red and
    // dark red are nearer to black than to white. Four pixels in one byte, MSB first.
    const std::uint8_t indexed[] = {0, 1, 2, 3};
    const HBITMAP eight = CreateBitmap(4, 1, 1, 8, indexed);
    const HGLOBAL one = DibFromBitmap(eight, 0, 1, palette);
    ASSERT_NE(one, 0u);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(one));
    // The two-colour table takes 8 bytes after the header, so this is the first pixel byte. Pure
    // red is 255² from black but 2 * 255² from white in squared distance, so it becomes 0, and the
    // bits 0100 padded with zeros give 0x40.
    EXPECT_EQ(bytes[40 + 8], 0x40);        // pixels 0, 1, 0, 0
    EXPECT_EQ(bytes[40 + 4 * 1 + 2], 255); // table entry 1 is white
    GlobalUnlock(one);

    // 24-bit device pixels (blue, green, red) into 8-bit rows of palette indices.
    const std::uint8_t rgb[] = {0, 0, 250, 0, 0, 90, 250, 250, 250, 0, 0};
    const HBITMAP deep = CreateBitmap(3, 1, 1, 24, rgb);
    const HGLOBAL mapped = DibFromBitmap(deep, 0, 8, palette);
    // Red 250 is nearest to entry 2, red 90 is 10 away from dark red, entry 3, but 90 from black,
    // and the light grey goes to white, entry 1.
    EXPECT_EQ(ReadDib8(mapped), (Image{{2, 3, 1}}));
    // And back to 24 bits unchanged.
    const HGLOBAL same = DibFromBitmap(deep, 0, 0, palette);
    bytes = static_cast<std::uint8_t*>(GlobalLock(same));
    // Only the 9 bytes of the three pixels are compared, not the padding that fills the row to 12.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes + 40, bytes + 49),
              std::vector<std::uint8_t>(rgb, rgb + 9));
    GlobalUnlock(same);
    for (HGLOBAL b : {one, mapped, same})
        GlobalFree(b);
    DeleteObject(eight);
    DeleteObject(deep);
    DeleteObject(palette);
}

TEST_F(Conversion, ToBitmapMapsColoursToTheRealisedPalette) {
    HGLOBAL dib = MakeDib8({{0, 1, 2}});
    SetColorTable(dib, {RGB(250, 250, 250), RGB(0, 0, 200), RGB(1, 1, 1)});
    const HPALETTE palette = MakePalette({RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 255)});
    const HBITMAP bitmap = DibToBitmap(dib, palette);
    ASSERT_NE(bitmap, 0u);
    const HGLOBAL back = DibFromBitmap(bitmap, 0, 8, palette);
    // The device bitmap holds palette indices, not the source's own: near-white becomes 1, blue
    // 200 becomes 2 and near-black becomes 0. Reading back with the same palette shows those
    // indices unchanged.
    EXPECT_EQ(ReadDib8(back), (Image{{1, 2, 0}}));
    GlobalFree(back);
    GlobalFree(dib);
    DeleteObject(bitmap);
    DeleteObject(palette);
}

TEST_F(Conversion, RefusesNothingHandlesAndShortBlocks) {
    EXPECT_EQ(DibFromBitmap(0, 0, 0, 0), 0u);
    EXPECT_EQ(DibToBitmap(0, 0), 0u);
    const HPALETTE palette = MakePalette({RGB(1, 1, 1)});
    EXPECT_EQ(DibFromBitmap(palette, 0, 0, 0), 0u); // not a device bitmap
    HGLOBAL dib = MakeDib8({{1, 2}, {3, 4}});
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    // Only the header changes; the block still holds two rows, so the conversion has to compare
    // the claimed size with the real one.
    h->biHeight = 50; // more rows than the block holds
    GlobalUnlock(dib);
    EXPECT_EQ(DibToBitmap(dib, palette), 0u);
    GlobalFree(dib);
    DeleteObject(palette);

    // No memory for the first block, then for its growth: 0.
    const HBITMAP bitmap = CreateBitmap(4, 4, 1, 8, nullptr);
    HGLOBAL back = 0;
    // Stays -1 unless a fault is met, then keeps the largest number of allocations that succeeded
    // before one failed. At least 1 proves that the sweep also failed the growth, not just the
    // first allocation.
    long deepest = -1;
    FaultSweep("DibFromBitmap")
        .Faults({Fault::kMemory})
        .Body([&] { back = DibFromBitmap(bitmap, 0, 8, 0); })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(back == 0, c.met);
            if (c.met) deepest = std::max(deepest, c.successes);
            if (back != 0) {
                EXPECT_EQ(HeaderOf(back).biWidth, 4);
            }
            GlobalFree(back);
        })
        .Run();
    EXPECT_GE(deepest, 1) << "the growth of the first block was not reached";
    DeleteObject(bitmap);
}

TEST(DeviceContext, SelectReturnsThePreviousPalette) {
    const HDC dc = GetDC(0);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(GetDC(5), 0u);
    const HPALETTE stock = GetStockObject(DEFAULT_PALETTE);
    const HPALETTE palette = MakePalette({RGB(1, 2, 3), RGB(4, 5, 6)});
    EXPECT_EQ(SelectPalette(dc, palette, 0), stock);
    // Realizing reports the number of entries in the selected palette, two here.
    EXPECT_EQ(RealizePalette(dc), 2u);
    // Putting the stock palette back returns the test's own, which is then no longer selected when
    // it is deleted.
    EXPECT_EQ(SelectPalette(dc, stock, 0), palette);
    EXPECT_EQ(SelectPalette(dc, 12345, 0), 0u);
    EXPECT_EQ(SelectPalette(12345, palette, 0), 0u);
    EXPECT_EQ(ReleaseDC(0, dc), 1);
    // A context can be released only once; afterwards its handle is refused, by RealizePalette
    // too.
    EXPECT_EQ(ReleaseDC(0, dc), 0);
    EXPECT_EQ(RealizePalette(dc), GDI_ERROR);
    DeleteObject(palette);
}

} // namespace

} // namespace zebavi::test
