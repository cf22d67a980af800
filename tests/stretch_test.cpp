// Scaled rectangle transfer: column and row sampling, proportional clipping,
// the exclusive emptiness test, modes and checker phase per row.
#include <gtest/gtest.h>

#include "imaging/toolkit.h"
#include "support/fault_sweep.h"
#include "support/packed_bitmap.h"
#include "support/toolkit_fixture.h"

namespace zebavi::test {

namespace {

constexpr std::uint8_t K = 255; // white sits at index 255

// The fixture's leak check covers the row buffer the stretch takes.
class Stretch : public ToolkitFixture {
  protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        palette = palettes.emplace_back(WhiteAt255());
    }
    Image Run(const Image& destination, int x, int y, int w, int h, const Image& source, int sx,
              int sy, int sw, int sh, std::uint16_t mode = XFER_COPY) {
        HGLOBAL d = Keep(MakeDib8(destination));
        HGLOBAL s = Keep(MakeDib8(source));
        DibStretchRect(d, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), s,
                       static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy),
                       static_cast<std::int16_t>(sw), static_cast<std::int16_t>(sh), palette, mode);
        EXPECT_EQ(ReadDib8(s), source) << "the source is only read";
        return ReadDib8(d);
    }

    HPALETTE palette = 0;
};

TEST_F(Stretch, SamplesColumnsNearest) {
    struct Case {
        int sourceWidth, width;
        std::vector<std::uint8_t> columns;
    } cases[] = {
        {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
        {8, 4, {0, 2, 4, 6}},
        {2, 3, {0, 0, 1}},
        {3, 2, {0, 1}},
        {3, 3, {0, 1, 2}},
        {5, 3, {0, 1, 3}}, // scale 109226: 0, 1.67, 3.33
    };
    for (const Case& c : cases) {
        const Image out = Run(Filled(c.width, 2, 0), 0, 0, c.width, 2, Numbered(c.sourceWidth, 2),
                              0, 0, c.sourceWidth, 2);
        std::vector<std::uint8_t> second = c.columns;
        for (auto& v : second)
            v = static_cast<std::uint8_t>(v + 16);
        EXPECT_EQ(out, (Image{c.columns, second})) << c.sourceWidth << " -> " << c.width;
    }
}

TEST_F(Stretch, SamplesRowsNearest) {
    // Height 2 into 4: rows 0, 0, 1, 1.
    EXPECT_EQ(Run(Filled(2, 4, 0), 0, 0, 2, 4, Numbered(2, 2), 0, 0, 2, 2),
              (Image{{0, 1}, {0, 1}, {16, 17}, {16, 17}}));
    // Height 4 into 2: rows 0, 2.
    EXPECT_EQ(Run(Filled(2, 2, 0), 0, 0, 2, 2, Numbered(2, 4), 0, 0, 2, 4),
              (Image{{0, 1}, {32, 33}}));
    // A 2 x 2 source into a 3 x 3 rectangle at (1, 1).
    EXPECT_EQ(Run(Filled(4, 4, 9), 1, 1, 3, 3, Numbered(2, 2), 0, 0, 2, 2),
              (Image{{9, 9, 9, 9}, {9, 0, 0, 1}, {9, 0, 0, 1}, {9, 16, 16, 17}}));
}

TEST_F(Stretch, EachSourceRowResampledOnce) {
    // Within one bitmap the reuse shows. Doubling the top-left 2 x 2 over the
    // whole 4 x 4: row 0 is written from source row 0 before row 1 is; row 1
    // reuses the row already resampled (sampling row 0 again would read the
    // pixels just written and give 1, 1, 1, 1).
    HGLOBAL dib = Keep(MakeDib8({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}));
    DibStretchRect(dib, 0, 0, 4, 4, dib, 0, 0, 2, 2, palette, XFER_COPY);
    EXPECT_EQ(ReadDib8(dib), (Image{{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 1, 1}, {1, 1, 1, 1}}));
}

TEST_F(Stretch, ClipsDestinationLeftKeepingScale) {
    // x = -2, width 8, from a source 4 wide (scale 0.5): columns 1, 1, 2, 2, 3, 3.
    const Image out = Run(Filled(7, 2, 0), -2, 0, 8, 2, Numbered(4, 2), 0, 0, 4, 2);
    EXPECT_EQ(out, (Image{{1, 1, 2, 2, 3, 3, 0}, {17, 17, 18, 18, 19, 19, 0}}));
}

TEST_F(Stretch, ClipsSourceLeftKeepingScale) {
    // Source x = -2, width 8, into width 4 (scale 2): the destination starts one
    // column right, 3 columns from source columns 0, 2, 4.
    const Image out = Run(Filled(4, 2, 0), 0, 0, 4, 2, Numbered(6, 2), -2, 0, 8, 2);
    EXPECT_EQ(out, (Image{{0, 0, 2, 4}, {0, 16, 18, 20}}));
}

TEST_F(Stretch, ClipsRightAndBottom) {
    // A 4 x 4 source doubled at (2, 2) of a 6 x 6 destination: 4 x 4
    // destination pixels are left, from the source's top-left 2 x 2.
    const Image out = Run(Filled(6, 6, 9), 2, 2, 8, 8, Numbered(4, 4), 0, 0, 4, 4);
    const Image expected = {{9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9},     {9, 9, 0, 0, 1, 1},
                            {9, 9, 0, 0, 1, 1}, {9, 9, 16, 16, 17, 17}, {9, 9, 16, 16, 17, 17}};
    EXPECT_EQ(out, expected);
    // Doubled at (4, 4): 2 x 2 destination pixels are left, from one source
    // pixel, and a source one pixel wide is empty by the exclusive test.
    EXPECT_EQ(Run(Filled(6, 6, 9), 4, 4, 8, 8, Numbered(4, 4), 0, 0, 4, 4), Filled(6, 6, 9));
    // Source rectangle past the source's right and bottom: 6 x 6 source at
    // (2, 2) of a 4 x 4 bitmap, halved: source 2 x 2 left, 1 destination
    // pixel each way, which the exclusive test finds empty.
    EXPECT_EQ(Run(Filled(3, 3, 9), 0, 0, 3, 3, Numbered(4, 4), 2, 2, 6, 6), Filled(3, 3, 9));
    // The same halved from (0, 0) with a 6 x 6 source rectangle: 2 x 2 written.
    EXPECT_EQ(Run(Filled(3, 3, 9), 0, 0, 3, 3, Numbered(4, 4), 0, 0, 6, 6),
              (Image{{0, 2, 9}, {32, 34, 9}, {9, 9, 9}}));
}

TEST_F(Stretch, OnePixelWideOrHighAfterClippingIsEmpty) {
    const Image before = Filled(4, 4, 9);
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy, sw, sh;
    } cases[] = {
        {"width 1", 0, 0, 1, 4, 0, 0, 4, 4},
        {"height 1", 0, 0, 4, 1, 0, 0, 4, 4},
        {"source width 1", 0, 0, 4, 4, 0, 0, 1, 4},
        {"clipped to one column", 3, 0, 4, 4, 0, 0, 4, 4},
        {"clipped to one source row", 0, 0, 4, 4, 0, 3, 4, 4},
        {"wholly right", 5, 0, 4, 4, 0, 0, 4, 4},
        {"wholly above", 0, -9, 4, 4, 0, 0, 4, 4},
        {"source wholly outside", 0, 0, 4, 4, 6, 0, 4, 4},
        {"width 0", 0, 0, 0, 4, 0, 0, 4, 4},
        {"negative source height", 0, 0, 4, 4, 0, 0, 4, -4},
        {"extreme corner", -32768, 0, 32767, 4, 0, 0, 4, 4},
        {"extreme source corner", 0, 0, 4, 4, -32768, -32768, 32767, 32767},
        {"wrapping width", 32000, 0, 32767, 4, 0, 0, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(before, c.x, c.y, c.w, c.h, Numbered(4, 4), c.sx, c.sy, c.sw, c.sh), before)
            << c.name;
    // Found by a random search: the destination's right edge wraps past 16
    // bits, and the clipping steps then carry both rectangles out of their
    // bitmaps; such a call must change nothing rather than write outside.
    const Image small = Filled(11, 10, 9);
    EXPECT_EQ(Run(small, 24688, -32768, 20043, 6, Numbered(6, 3), 2, -4, 12, 3), small);
    // Two pixels are enough.
    EXPECT_EQ(Run(Filled(2, 2, 9), 0, 0, 2, 2, Numbered(4, 4), 0, 0, 2, 2),
              (Image{{0, 1}, {16, 17}}));
}

TEST_F(Stretch, ModesAndCheckerPhasePerRow) {
    const Image source = {{10, K}, {K, 20}};
    const Image destination = Filled(4, 3, 1);
    struct Case {
        std::uint16_t mode;
        Image expected;
    } cases[] = {
        // Rows 0, 1, 2 come from source rows 0, 0, 1 (scale 2/3).
        {XFER_COPY, {{10, 10, K, K}, {10, 10, K, K}, {K, K, 20, 20}}},
        {XFER_TRANSPARENT, {{10, 10, 1, 1}, {10, 10, 1, 1}, {1, 1, 20, 20}}},
        // Even rows begin with the key, odd rows with the source.
        {XFER_CHECKER, {{K, 10, K, K}, {10, K, K, K}, {K, K, K, 20}}},
        {XFER_SILHOUETTE, {{K, K, 1, 1}, {K, K, 1, 1}, {1, 1, K, K}}},
        {XFER_INVERT, {{245, 245, 1, 1}, {245, 245, 1, 1}, {1, 1, 235, 235}}},
        {XFER_XOR, {{11, 11, 254, 254}, {11, 11, 254, 254}, {254, 254, 21, 21}}},
        {261, {{11, 11, 254, 254}, {11, 11, 254, 254}, {254, 254, 21, 21}}}, // 261 & 255: XOR
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(destination, 0, 0, 4, 3, source, 0, 0, 2, 2, c.mode), c.expected)
            << "mode " << c.mode;
}

TEST_F(Stretch, RefusedInputsChangeNothing) {
    HGLOBAL d = Keep(MakeDib8(Filled(4, 4, 1)));
    HGLOBAL s = Keep(MakeDib8(Filled(4, 4, 2)));
    DibStretchRect(0, 0, 0, 4, 4, s, 0, 0, 4, 4, palette, XFER_COPY);
    DibStretchRect(d, 0, 0, 4, 4, 0, 0, 0, 4, 4, palette, XFER_COPY);
    DibStretchRect(d, 0, 0, 4, 4, s, 0, 0, 4, 4, 0, XFER_COPY);
    EXPECT_EQ(ReadDib8(d), Filled(4, 4, 1));
    // No row buffer to be had: nothing changes.
    HGLOBAL reference = Keep(MakeDib8(Filled(4, 4, 1)));
    DibStretchRect(reference, 0, 0, 4, 4, s, 0, 0, 2, 2, palette, XFER_COPY);
    const Image stretched = ReadDib8(reference);
    HGLOBAL target = 0;
    FaultSweep("DibStretchRect")
        .Faults({Fault::kMemory})
        .Prepare([&] { target = MakeDib8(Filled(4, 4, 1)); })
        .Body([&] { DibStretchRect(target, 0, 0, 4, 4, s, 0, 0, 2, 2, palette, XFER_COPY); })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(ReadDib8(target), c.met ? Filled(4, 4, 1) : stretched);
            GlobalFree(target);
        })
        .Run();
    // Headers that claim more rows than their blocks hold.
    ASSERT_NE(GlobalReAlloc(s, GlobalSize(s) - 1, 0), 0u);
    DibStretchRect(d, 0, 0, 4, 4, s, 0, 0, 4, 4, palette, XFER_COPY);
    EXPECT_EQ(ReadDib8(d), Filled(4, 4, 1));
    // Other bit counts.
    for (int bits : {1, 4, 24}) {
        HGLOBAL other = Keep(MakeDib(4, 4, bits));
        DibStretchRect(d, 0, 0, 4, 4, other, 0, 0, 4, 4, palette, XFER_COPY);
        EXPECT_EQ(ReadDib8(d), Filled(4, 4, 1)) << bits << "-bit source";
    }
}

TEST(StretchRow, AccumulatesOneAdditionPerPixel) {
    const std::uint8_t source[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    struct Case {
        std::int32_t scale;
        std::uint16_t count;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {0x10000, 4, {0, 1, 2, 3}},   {0x8000, 6, {0, 0, 1, 1, 2, 2}},
        {0x20000, 4, {0, 2, 4, 6}},   {0x18000, 5, {0, 1, 3, 4, 6}},
        {0xAAAA, 5, {0, 0, 1, 1, 2}}, {0x4000, 5, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(c.count + 1, 0xCC);
        StretchRow(c.count, source, buffer.data(), c.scale);
        EXPECT_EQ(buffer.back(), 0xCC) << "scale " << c.scale;
        buffer.pop_back();
        EXPECT_EQ(buffer, c.expected) << "scale " << c.scale;
    }
}

TEST(StretchRow, WideRowsReadNothingPastTheLastSample) {
    // Source buffers end right after the last pixel sampled, so the sanitizer
    // build reports any read beyond it.
    for (std::uint16_t count : {1, 15, 16, 17, 31, 32, 33, 47, 48, 100}) {
        struct Case {
            std::int32_t scale;
            std::size_t sourceSize; // last sampled pixel + 1
        } cases[] = {{0x8000, (count + 1u) / 2}, {0x20000, 2u * count - 1}, {0x10000, count}};
        for (const Case& c : cases) {
            std::vector<std::uint8_t> source(c.sourceSize);
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<std::uint8_t>(i * 7 + 1);
            std::vector<std::uint8_t> buffer(count);
            StretchRow(count, source.data(), buffer.data(), c.scale);
            for (std::uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(buffer[i], source[(i * static_cast<std::uint32_t>(c.scale)) >> 16])
                    << "scale " << c.scale << ", count " << count << ", pixel " << i;
        }
    }
}

TEST(CombineRow, CheckerPhase) {
    const std::uint8_t buffer[5] = {1, 2, 3, 4, 5};
    std::uint8_t row[5] = {};
    CombineRow(5, row, buffer, static_cast<std::uint8_t>(XFER_CHECKER), 9, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + 5), (std::vector<std::uint8_t>{9, 2, 9, 4, 9}));
    CombineRow(5, row, buffer, static_cast<std::uint8_t>(XFER_CHECKER), 9, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + 5), (std::vector<std::uint8_t>{1, 9, 3, 9, 5}));
}

} // namespace

} // namespace zebavi::test
