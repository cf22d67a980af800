// RIFF palette forms read from files and from "PALETTE" resources, with the
// walk's bounds: forms cut at every byte, sizes that would wrap, two data chunks.
#include <gtest/gtest.h>

#include "imaging/toolkit.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/display/display_test_hooks.h"
#include "support/color_tables.h"
#include "support/fault_sweep.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

// A LOGPALETTE: version 0x300, the entry count, then the colours.
Bytes LogPalette(const std::vector<COLORREF>& colors, int claimed = -1) {
    Bytes b;
    b.U16(0x300).U16(static_cast<std::uint16_t>(claimed < 0 ? colors.size() : claimed));
    for (COLORREF c : colors)
        b.U8(GetRValue(c)).U8(GetGValue(c)).U8(GetBValue(c)).U8(0);
    return b;
}

// "RIFF", the form size, "PAL " and the chunks, laid down by hand.
Bytes Form(const std::vector<Bytes>& chunks, std::int64_t formSize = -1) {
    Bytes body;
    for (const Bytes& c : chunks)
        body.Append(c);
    Bytes b;
    b.FourCC("RIFF").U32(static_cast<std::uint32_t>(formSize < 0 ? body.size() + 4 : formSize));
    b.FourCC("PAL ").Append(body);
    return b;
}

std::vector<COLORREF> Colors(HPALETTE palette) {
    std::vector<COLORREF> out;
    for (const PALETTEENTRY& e : PaletteColors(palette))
        out.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
    return out;
}

const std::vector<COLORREF> kWarm = {RGB(255, 0, 0), RGB(255, 128, 0), RGB(255, 255, 0)};
const std::vector<COLORREF> kCool = {RGB(0, 0, 255), RGB(0, 255, 255)};

class PaletteFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks = GlobalBlockCount();
        objects = GdiObjectCount();
        files = OpenFileCount();
        descriptors = OpenDescriptorCount();
        module = CreateModule();
    }
    void TearDown() override {
        DestroyModule(module);
        EXPECT_EQ(GlobalBlockCount(), blocks);
        EXPECT_EQ(GdiObjectCount(), objects);
        EXPECT_EQ(OpenFileCount(), files);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    // Loads the form as a file and as a resource; both must agree. Deletes
    // the palettes and returns the colours (empty for no palette).
    std::vector<COLORREF> LoadBoth(const Bytes& form) {
        const std::string path = dir.File("p.pal");
        WriteFile(path, form);
        const HPALETTE fromFile = PaletteLoadFile(path.c_str());
        const std::string name = std::to_string(serial++) + "P";
        EXPECT_TRUE(RegisterModuleResource(module, name.c_str(), "PALETTE", form.bytes(),
                                           static_cast<std::uint32_t>(form.size())));
        const HPALETTE fromResource = PaletteLoadResource(module, name.c_str());
        std::vector<COLORREF> a = fromFile ? Colors(fromFile) : std::vector<COLORREF>{};
        const std::vector<COLORREF> b =
            fromResource ? Colors(fromResource) : std::vector<COLORREF>{};
        EXPECT_EQ(a, b) << "file and resource differ";
        DeleteObject(fromFile);
        DeleteObject(fromResource);
        return a;
    }
    TempDir dir;
    HINSTANCE module = 0;
    int serial = 0;
    std::size_t blocks = 0, objects = 0, files = 0;
    int descriptors = 0;
};

TEST_F(PaletteFiles, DataAfterOddChunksIsFound) {
    const Bytes form = Form(
        {Chunk("INFO", Bytes{1, 2, 3}), Chunk("JUNK", Bytes{9}), Chunk("data", LogPalette(kWarm))});
    EXPECT_EQ(form.size(), 12u + 12 + 10 + 8 + 16); // two fill bytes
    EXPECT_EQ(LoadBoth(form), kWarm);
}

TEST_F(PaletteFiles, TheLastOfTwoDataChunksWinsAndNothingLeaks) {
    EXPECT_EQ(LoadBoth(Form({Chunk("data", LogPalette(kWarm)), Chunk("data", LogPalette(kCool))})),
              kCool);
    // A refused last chunk leaves no palette, and the earlier one is gone too.
    EXPECT_EQ(LoadBoth(Form({Chunk("data", LogPalette(kWarm)), Chunk("data", Bytes{0, 3, 0, 0})})),
              std::vector<COLORREF>{});
}

TEST_F(PaletteFiles, RefusedForms) {
    struct Case {
        const char* what;
        Bytes form;
    };
    const Case cases[] = {
        {"no chunks", Form({})},
        {"no data chunk", Form({Chunk("INFO", Bytes{1, 2})})},
        {"not RIFF",
         [] {
             Bytes b = Form({Chunk("data", LogPalette(kWarm))});
             b.data[0] = 'X';
             return b;
         }()},
        {"not PAL",
         [] {
             Bytes b = Form({Chunk("data", LogPalette(kWarm))});
             b.data[11] = 'X';
             return b;
         }()},
        {"only RIFF and a size", Bytes().FourCC("RIFF").U32(4)},
        {"entries claimed beyond the chunk", Form({Chunk("data", LogPalette(kWarm, 4))})},
        {"data shorter than its header", Form({Chunk("data", Bytes{0, 3})})},
        {"data cut short by the end", Form({ChunkDeclared("data", 24, LogPalette(kWarm))})},
        {"zero entries", Form({Chunk("data", LogPalette({}))})},
        {"form size 0", Form({Chunk("data", LogPalette(kWarm))}, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadBoth(c.form), std::vector<COLORREF>{}) << c.what;
}

TEST_F(PaletteFiles, FewerEntriesThanTheChunkHoldsAreKept) {
    EXPECT_EQ(LoadBoth(Form({Chunk("data", LogPalette(kWarm, 2))})),
              (std::vector<COLORREF>{kWarm[0], kWarm[1]}));
}

TEST_F(PaletteFiles, HugeSizesEndTheWalk) {
    // A chunk size whose step would wrap the offset: the walk stops before a
    // data chunk placed where the wrapped offset would land.
    const Bytes wraps =
        Form({ChunkDeclared("JUNK", 0xFFFFFFF4u, Bytes{}), Chunk("data", LogPalette(kWarm))},
             0x7FFFFFFF);
    EXPECT_EQ(LoadBoth(wraps), std::vector<COLORREF>{});
    // A data chunk of 65,536 bytes or more is refused by the file form, which
    // reads it in one 16-bit piece; the resource form takes it.
    std::vector<COLORREF> many(16383, RGB(1, 2, 3));
    const Bytes big = Form({Chunk("data", LogPalette(many).U32(0))});
    const std::string path = dir.File("big.pal");
    WriteFile(path, big);
    EXPECT_EQ(PaletteLoadFile(path.c_str()), 0u);
    ASSERT_TRUE(RegisterModuleResource(module, "BIG", "PALETTE", big.bytes(),
                                       static_cast<std::uint32_t>(big.size())));
    const HPALETTE palette = PaletteLoadResource(module, "BIG");
    EXPECT_EQ(Colors(palette).size(), many.size());
    DeleteObject(palette);
}

TEST_F(PaletteFiles, FormsCutAtEveryByte) {
    const Bytes form = Form({Chunk("INFO", Bytes{1, 2, 3}), Chunk("data", LogPalette(kWarm)),
                             Chunk("JUNK", Bytes{7, 7})});
    const std::size_t dataEnd = 12 + 12 + 8 + 16;
    for (std::size_t length = 0; length <= form.size(); ++length) {
        Bytes cut;
        cut.Append(form.bytes(), length);
        const std::vector<COLORREF> expected = length >= dataEnd ? kWarm : std::vector<COLORREF>{};
        EXPECT_EQ(LoadBoth(cut), expected) << "cut at " << length;
    }
}

TEST_F(PaletteFiles, MutatedFormsStayInBounds) {
    // Sizes and counts overwritten with chosen and random values; the
    // sanitizer build reports any read past the bytes.
    const Bytes form = Form({Chunk("INFO", Bytes{1, 2, 3}), Chunk("data", LogPalette(kWarm)),
                             Chunk("data", LogPalette(kCool))});
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const std::uint32_t values[] = {0, 1, 3, 4, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    for (int round = 0; round < 400; ++round) {
        Bytes mutated = form;
        const std::size_t at = next() % (mutated.size() - 3);
        const std::uint32_t value = round % 2 ? values[next() % 8] : next();
        for (int k = 0; k < 4; ++k)
            mutated.data[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
        LoadBoth(mutated);
    }
}

TEST_F(PaletteFiles, MissingFileAndResourceAndNoMemory) {
    EXPECT_EQ(PaletteLoadFile(dir.File("none.pal").c_str()), 0u);
    EXPECT_EQ(PaletteLoadFile(dir.path().c_str()), 0u); // a folder
    EXPECT_EQ(PaletteLoadResource(module, "NONE"), 0u);
    EXPECT_EQ(PaletteLoadResource(0, "NONE"), 0u);
    const Bytes form = Form({Chunk("data", LogPalette(kWarm))});
    const std::string path = dir.File("p.pal");
    WriteFile(path, form);
    ASSERT_TRUE(RegisterModuleResource(module, "W", "PALETTE", form.bytes(),
                                       static_cast<std::uint32_t>(form.size())));
    // No memory, a file that cannot be opened or read: no palette.
    HPALETTE palette = 0;
    const auto loaded = [&](const FaultCase& c) {
        EXPECT_EQ(palette == 0, c.met);
        if (palette == 0) return;
        EXPECT_EQ(Colors(palette), kWarm);
        DeleteObject(palette);
    };
    FaultSweep("file")
        .Faults(ReadingFaults())
        .Body([&] { palette = PaletteLoadFile(path.c_str()); })
        .Check(loaded)
        .Run();
    FaultSweep("resource")
        .Faults({Fault::kMemory})
        .Body([&] { palette = PaletteLoadResource(module, "W"); })
        .Check(loaded)
        .Run();
}

} // namespace

} // namespace zebavi::test
