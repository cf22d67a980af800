// What the offsets of a loaded idx1 are taken relative to.
#include <gtest/gtest.h>

#include <vector>

#include <zebavi40.h>

#include "platform/os/file_test_hooks.h"
#include "support/avi_builder.h"

namespace zebavi::test {

namespace {

// RIFF 12, hdrl 12 + avih 64: movi at 88, its type at 96, the first chunk at 100.
constexpr std::uint32_t kMovi = 96;

Bytes FileWithIndex(const Bytes& movie, const Bytes& index) {
    return Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}), movie, Chunk("idx1", index)});
}

std::vector<std::uint8_t> Read(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                               std::int32_t count, std::int32_t* result) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
    *result = AVIGETCHUNK(file, stream, n, buffer.data(), count);
    return buffer;
}

// Offsets 4, 16 relative to the movi type, or 100, 112 from the start of the
// file (as GStreamer's avimux writes them): both read the same chunks.
TEST(Idx1Offsets, RelativeAndAbsoluteOffsetsReadTheSameChunks) {
    const Bytes movie = List("movi", {Chunk("00dc", Pattern(4, 1)), Chunk("01wb", Pattern(6, 9))});
    for (std::uint32_t base : {0u, kMovi}) {
        const Bytes index = Bytes()
                                .Append(IndexEntry("00dc", 0x10, 100 - base, 4))
                                .Append(IndexEntry("01wb", 0, 112 - base, 6));
        TempDir dir;
        OpenedAvi opened(dir.File("a.avi"), FileWithIndex(movie, index));
        ASSERT_TRUE(opened) << "base " << base;
        std::int32_t result = 0;
        EXPECT_EQ(Read(opened.get(), 0, 0, 4, &result), Pattern(4, 1).data) << "base " << base;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Read(opened.get(), 1, 0, 6, &result), Pattern(6, 9).data) << "base " << base;
        EXPECT_EQ(result, 1);
        std::vector<std::uint8_t> sound(6);
        EXPECT_EQ(AVIGETSOUND(opened.get(), 0, 2, AVI_KIND('w', 'b'), sound.data(), 6), 0);
        EXPECT_EQ(sound, Pattern(6, 9).data);
    }
}

// A first entry that stands for a record is checked as a LIST of its type.
TEST(Idx1Offsets, AbsoluteOffsetsOfRecords) {
    const Bytes movie = List("movi", {List("rec ", {Chunk("00dc", Pattern(4, 1))})});
    const Bytes index = Bytes()
                            .Append(IndexEntry("rec ", AVIIF_LIST, 100, 16))
                            .Append(IndexEntry("00dc", 0, 112, 4));
    TempDir dir;
    OpenedAvi opened(dir.File("a.avi"), FileWithIndex(movie, index));
    ASSERT_TRUE(opened);
    std::int32_t result = 0;
    EXPECT_EQ(Read(opened.get(), 0, 0, 4, &result), Pattern(4, 1).data);
    EXPECT_EQ(result, 1);
}

// When the first entry points at its chunk neither way, the offsets stay
// relative, as the file says nothing else: the entries after it still read.
TEST(Idx1Offsets, DamagedFirstEntryKeepsRelativeOffsets) {
    const Bytes movie = List("movi", {Chunk("00dc", Pattern(4, 1)), Chunk("00dc", Pattern(4, 2))});
    const Bytes index = Bytes()
                            .Append(IndexEntry("00dc", 0, 2, 4)) // neither 98 nor 2 is a chunk
                            .Append(IndexEntry("00dc", 0, 16, 4));
    TempDir dir;
    OpenedAvi opened(dir.File("a.avi"), FileWithIndex(movie, index));
    ASSERT_TRUE(opened);
    std::int32_t result = 0;
    Read(opened.get(), 0, 0, 4, &result);
    EXPECT_EQ(result, AVI_READ_NOTFOUND);
    EXPECT_EQ(Read(opened.get(), 0, 1, 4, &result), Pattern(4, 2).data);
    EXPECT_EQ(result, 1);
}

// A read error while the first entry is checked is no answer: taken for a
// chunk that is not there, it left absolute offsets counted from the movie
// list and every chunk unreadable behind an open that succeeded. Chunks of
// 300000 bytes put the first one beyond what the reads that found idx1 hold.
TEST(Idx1Offsets, ReadErrorWhileTellingThemApartFailsTheOpen) {
    constexpr std::uint32_t kSize = 300000;
    const Bytes movie =
        List("movi", {Chunk("00dc", Pattern(kSize, 1)), Chunk("01wb", Pattern(kSize, 9))});
    const Bytes index = Bytes()
                            .Append(IndexEntry("00dc", 0x10, 100, kSize))
                            .Append(IndexEntry("01wb", 0, 108 + kSize, kSize));
    TempDir dir;
    const std::string path = dir.File("a.avi");
    WriteFile(path, FileWithIndex(movie, index));
    // Every read into the small buffers of positioned reads fails.
    os::FileSetFailAfter(os::FileCall::kScatterRead, 0, true);
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    os::FileSetFailAfter(os::FileCall::kScatterRead, -1, false);
    EXPECT_GT(os::FileFaultsSoFar().failed, 0u);
    if (file == nullptr) return;
    std::int32_t result = 0;
    EXPECT_EQ(Read(file, 0, 0, kSize, &result), Pattern(kSize, 1).data);
    EXPECT_EQ(result, 1);
    AVICLOSE(file);
}

} // namespace

} // namespace zebavi::test
