// Colour tables and palettes converted into each other, nearest-colour search
// in entry blocks, and the current palette.
#include <gtest/gtest.h>

#include <thread>

#include "imaging/toolkit.h"
#include "support/color_tables.h"
#include "support/fault_sweep.h"
#include "support/packed_bitmap.h"
#include "support/toolkit_fixture.h"

namespace zebavi::test {

namespace {

using ColorTables = ToolkitFixture;

// The number of entries written is the smaller of the two counts: 16 for 20 colours into a table
// of 16, then 2 for 2 colours into a table of 256. A null bitmap or a null palette gives 0.
TEST_F(ColorTables, SetColorTableStopsAtTheTableOrThePalette) {
    // 20-entry palette into an 8-bit table of 16 (biClrUsed): 16 written.
    HGLOBAL small = Dib(2, 2, 8, 16);
    const std::vector<COLORREF> ramp = Ramp(20);
    EXPECT_EQ(DibSetColorTable(small, Palette(ramp)), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(TableColor(small, i), ramp[i]) << "entry " << i;
    // The 17th entry would lie in the pixel rows: they are still zero.
    EXPECT_EQ(ReadDib8(small), Filled(2, 2, 0));

    // 2-entry palette into 256 entries: 0 and 1 written, 2..255 kept.
    HGLOBAL full = Dib(2, 2, 8);
    // One colour and a reserved byte of 0x77 throughout, so that an entry the call should not
    // reach can be told from one it wrote.
    SetColorTable(full, std::vector<COLORREF>(256, RGB(9, 9, 9)), 0x77);
    const HPALETTE two = MakePalette({RGB(1, 2, 3), RGB(4, 5, 6)});
    palettes.push_back(two);
    EXPECT_EQ(DibSetColorTable(full, two), 1);
    // Three entries span the boundary. Table bytes run blue, green, red, reserved, so RGB(1, 2, 3)
    // is read back as 3, 2, 1, 0, while entry 2 still has its 9, 9, 9, 0x77.
    const std::vector<std::uint8_t> bytes = ColorTableBytes(full, 3);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 2, 1, 0, 6, 5, 4, 0, 9, 9, 9, 0x77}));

    EXPECT_EQ(DibSetColorTable(0, two), 0);
    EXPECT_EQ(DibSetColorTable(full, 0), 0);
}

TEST_F(ColorTables, SetColorTableWritesReservedZeroWhateverTheFlags) {
    HGLOBAL dib = Dib(1, 1, 4);
    SetColorTable(dib, Ramp(16), 0xAA);
    // A LOGPALETTE laid out by hand: version 0x0300 and count 2, both low byte first, then red,
    // green, blue and flags for each entry. The flags 0xFF and 0x01 are there to show that they do
    // not reach the table.
    const std::uint8_t record[] = {0, 3, 2, 0, 10, 20, 30, 0xFF, 40, 50, 60, 0x01};
    const HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(record));
    palettes.push_back(palette);
    ASSERT_EQ(DibSetColorTable(dib, palette), 1);
    EXPECT_EQ(ColorTableBytes(dib, 2), (std::vector<std::uint8_t>{30, 20, 10, 0, 60, 50, 40, 0}));
    // Byte 11 is 4 * 2 + 3, the reserved byte of entry 2, which lies past the two-entry palette.
    EXPECT_EQ(ColorTableBytes(dib, 3)[11], 0xAA); // entry 2 untouched
}

TEST_F(ColorTables, CreatePaletteCopiesAndRewritesToIndexReferences) {
    HGLOBAL dib = Dib(1, 1, 8);
    std::vector<COLORREF> colors = Ramp(256);
    colors[7] = colors[3]; // two entries of equal colour
    SetColorTable(dib, colors, 0x55);
    const HPALETTE palette = DibCreatePalette(dib, 0);
    palettes.push_back(palette);
    ASSERT_NE(palette, 0u);
    const std::vector<PALETTEENTRY> entries = PaletteColors(palette);
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(RGB(entries[200].peRed, entries[200].peGreen, entries[200].peBlue), colors[200]);
    EXPECT_EQ(entries[200].peFlags, 0);
    EXPECT_EQ(TableColor(dib, 200), colors[200]); // flag 0: table kept

    // With flag 1 the table is rewritten too: each entry checked below holds its palette index in
    // the first byte and 1 in the last, so entry 200 becomes 200, 0, 0, 1.
    const HPALETTE rewritten = DibCreatePalette(dib, 1);
    palettes.push_back(rewritten);
    const std::vector<std::uint8_t> bytes = ColorTableBytes(dib, 256);
    // Entries 3 and 7 are left out of this list because their equal colours make the index a
    // matter of the nearest-colour lookup, not of position.
    for (int i : {0, 1, 200, 255})
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4 * i, bytes.begin() + 4 * i + 4),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(i), 0, 0, 1}))
            << "entry " << i;
    // Entry 7 has the colour of entry 3: both name what the platform reports for it.
    EXPECT_EQ(bytes[4 * 7], GetNearestPaletteIndex(rewritten, colors[3]));
    EXPECT_EQ(bytes[4 * 3], bytes[4 * 7]);
    EXPECT_EQ(DibCreatePalette(0, 1), 0u);
}

TEST_F(ColorTables, CreatePaletteOfNoEntriesAndOnNoMemory) {
    EXPECT_EQ(DibCreatePalette(Dib(1, 1, 24), 0), 0u); // the platform refuses 0 entries
    // A palette, or none and the table as it was.
    HGLOBAL dib = Dib(1, 1, 8);
    HPALETTE palette = 0;
    // The table is filled again before the body because a successful call changes its reserved
    // bytes to 1, and a later failing case could then not show that 0x55 was kept.
    FaultSweep("DibCreatePalette")
        .Faults({Fault::kMemory})
        .Prepare([&] { SetColorTable(dib, Ramp(256), 0x55); })
        .Body([&] { palette = DibCreatePalette(dib, 1); })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(palette == 0, c.met);
            // The flags byte: 1 once rewritten to an index reference.
            EXPECT_EQ(ColorTableBytes(dib, 256)[4 * 200 + 3], palette ? 1 : 0x55);
            if (palette != 0) DeleteObject(palette);
        })
        .Run();
}

TEST_F(ColorTables, GetColorEntriesSwapsToPaletteOrder) {
    HGLOBAL dib = Dib(1, 1, 4);
    SetColorTable(dib, Ramp(16), 0x99);
    HGLOBAL entries = 0;
    ASSERT_EQ(DibGetColorEntries(dib, &entries), 16);
    ASSERT_NE(entries, 0u);
    keep.push_back(entries);
    EXPECT_EQ(GlobalSize(entries), 64u);
    const auto* e = static_cast<const PALETTEENTRY*>(GlobalLock(entries));
    EXPECT_EQ(RGB(e[5].peRed, e[5].peGreen, e[5].peBlue), Ramp(16)[5]);
    // The table's reserved byte 0x99 is not carried over into the flags.
    EXPECT_EQ(e[5].peFlags, 0);
    GlobalUnlock(entries);

    // A marker value tells two failures apart: a null bitmap leaves the caller's handle as it was,
    // while running out of memory sets it to 0.
    HGLOBAL untouched = 12345;
    EXPECT_EQ(DibGetColorEntries(0, &untouched), 0);
    EXPECT_EQ(untouched, 12345u);
    // No memory: 0, and no block.
    std::uint16_t count = 0;
    FaultSweep("DibGetColorEntries")
        .Faults({Fault::kMemory})
        .Prepare([&] { untouched = 12345; })
        .Body([&] { count = DibGetColorEntries(dib, &untouched); })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(count, c.met ? 0 : 16);
            EXPECT_EQ(untouched == 0, c.met);
            GlobalFree(untouched);
        })
        .Run();
}

TEST_F(ColorTables, CopyColorTableTakesTheSmallerCount) {
    struct Case {
        int fromBits, toBits;
        std::size_t copied;
    };
    // A 24-bit bitmap has no colour table, so copying from or to one moves 0 entries and still
    // returns 1.
    for (const Case c : {Case{4, 8, 16}, Case{8, 1, 2}, Case{24, 8, 0}, Case{8, 24, 0}}) {
        HGLOBAL from = Dib(1, 1, c.fromBits);
        HGLOBAL to = Dib(1, 1, c.toBits);
        if (c.fromBits != 24) SetColorTable(from, Ramp(c.fromBits == 4 ? 16 : 256), 0x33);
        if (c.toBits != 24)
            SetColorTable(to, std::vector<COLORREF>(c.toBits == 1 ? 2 : 256, RGB(7, 7, 7)), 0x44);
        EXPECT_EQ(DibCopyColorTable(to, from), 1);
        if (c.toBits == 24) continue;
        const std::size_t entries = c.toBits == 1 ? 2 : 256;
        const std::vector<std::uint8_t> bytes = ColorTableBytes(to, entries);
        for (std::size_t i = 0; i < entries; ++i) {
            // The 4-bit source is filled from Ramp(16) but compared with Ramp(256), so this relies
            // on Ramp giving the same first 16 colours for both lengths.
            const COLORREF expected = i < c.copied ? Ramp(256)[i] : RGB(7, 7, 7);
            EXPECT_EQ(RGB(bytes[4 * i + 2], bytes[4 * i + 1], bytes[4 * i]), expected)
                << c.fromBits << "->" << c.toBits << " entry " << i;
            // A copied entry gets a reserved byte of 0, not the source's 0x33; the entries after
            // it keep 0x44.
            EXPECT_EQ(bytes[4 * i + 3], i < c.copied ? 0 : 0x44);
        }
    }
    EXPECT_EQ(DibCopyColorTable(0, Dib(1, 1, 8)), 0);
    EXPECT_EQ(DibCopyColorTable(Dib(1, 1, 8), 0), 0);
}

TEST_F(ColorTables, CopyColorTableNeverLeavesAShortBlock) {
    // A header that claims 256 entries in a block that holds 4 of them.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biBitCount = 8;
    // 40 bytes of header and 16 of table, which is four entries of 4 bytes. GHND zeroes the block,
    // so the entries start out as 0.
    HGLOBAL shortBlock = GlobalAlloc(GHND, 40 + 16);
    keep.push_back(shortBlock);
    std::memcpy(GlobalLock(shortBlock), &header, 40);
    GlobalUnlock(shortBlock);
    HGLOBAL full = Dib(1, 1, 8);
    SetColorTable(full, Ramp(256));
    // The copy succeeds in both directions despite the short table. Entry 3, checked next, is the
    // last that fits, at bytes 52 to 55. Setting the table or making a palette from it is refused
    // instead.
    EXPECT_EQ(DibCopyColorTable(shortBlock, full), 1);
    EXPECT_EQ(TableColor(shortBlock, 3), Ramp(256)[3]);
    EXPECT_EQ(DibCopyColorTable(full, shortBlock), 1);
    EXPECT_EQ(DibSetColorTable(shortBlock, Palette(Ramp(256))), 0); // table outside the block
    EXPECT_EQ(DibCreatePalette(shortBlock, 1), 0u);
}

TEST_F(ColorTables, FindNearestSkipsEntryZeroAndPrefersTheLowerIndex) {
    auto block = [&](const std::vector<COLORREF>& colors) {
        HGLOBAL b = GlobalAlloc(GHND, static_cast<std::uint32_t>(4 * colors.size()));
        auto* e = static_cast<PALETTEENTRY*>(GlobalLock(b));
        for (std::size_t i = 0; i < colors.size(); ++i)
            e[i] = {GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
        GlobalUnlock(b);
        keep.push_back(b);
        return b;
    };
    HGLOBAL b = block({RGB(10, 10, 10), RGB(200, 200, 200), RGB(12, 10, 10), RGB(10, 12, 10)});
    EXPECT_EQ(ColorEntriesFindNearest(b, 1, RGB(10, 10, 10)), 0);
    // Entry 0 matches exactly, yet the answer is entry 1, which is 190 away in each channel.
    EXPECT_EQ(ColorEntriesFindNearest(b, 2, RGB(10, 10, 10)), 1);   // entry 0 never examined
    // RGB(11, 11, 10) differs by 1 in red and 1 in green from entries 2 and 3 alike, so the lower
    // index wins. Entry 0 is just as near but does not count.
    EXPECT_EQ(ColorEntriesFindNearest(b, 4, RGB(11, 11, 10)), 2);   // tie of 2 and 3
    EXPECT_EQ(ColorEntriesFindNearest(b, 100, RGB(10, 12, 10)), 3); // count beyond the block
    // A count below 1 leaves nothing to examine and gives 0, as a count of 1 does; only the null
    // block gives -1.
    EXPECT_EQ(ColorEntriesFindNearest(b, -5, RGB(0, 0, 0)), 0);
    EXPECT_EQ(ColorEntriesFindNearest(0, 4, RGB(0, 0, 0)), -1);
}

TEST_F(ColorTables, CurrentPaletteIsSharedAndClears) {
    // Holds only while no earlier test in the same process has left a current palette behind.
    EXPECT_EQ(PaletteNearestIndex(RGB(255, 255, 255)), 0u); // none set yet
    const HPALETTE palette = Palette({RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0)});
    // Set on another thread and read on this one, so a palette kept per thread would fail here.
    // The join makes sure the call has finished before the lookups.
    std::thread([&] { PaletteSetCurrent(palette); }).join();
    EXPECT_EQ(PaletteNearestIndex(RGB(250, 10, 10)), 2u);
    EXPECT_EQ(PaletteNearestIndex(RGB(240, 240, 240)), 1u);
    // The colour that gave 2 above gives 0 once the palette is cleared. This also leaves none set
    // for the tests that follow.
    PaletteSetCurrent(0);
    EXPECT_EQ(PaletteNearestIndex(RGB(250, 10, 10)), 0u);
}

} // namespace

} // namespace zebavi::test
