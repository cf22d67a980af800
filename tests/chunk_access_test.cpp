// Chunk access through the index: AVIGETCHUNKINFO, AVIGETCHUNK, AVIGETSOUND,
// AVIUPDATESOUND.
#include <gtest/gtest.h>

#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/avi_builder.h"

namespace zebavi::test {

namespace {

using ByteVector = std::vector<std::uint8_t>;

constexpr std::uint16_t kDb = AVI_KIND('d', 'b');
constexpr std::uint16_t kPc = AVI_KIND('p', 'c');
constexpr std::uint16_t kWb = AVI_KIND('w', 'b');

std::int32_t Position(AVIFILEREC* file) {
    return mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
}

// AVIGETCHUNK into a buffer of exactly count bytes.
std::pair<std::int32_t, ByteVector> GetChunk(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                                             std::int32_t count) {
    ByteVector buffer(static_cast<std::size_t>(count), 0xEE);
    const std::int32_t r = AVIGETCHUNK(file, stream, n, buffer.data(), count);
    return {r, buffer};
}

std::pair<std::int32_t, ByteVector> GetSound(AVIFILEREC* file, std::uint16_t n,
                                             std::uint16_t stream, std::uint16_t kind,
                                             std::int32_t count) {
    ByteVector buffer(static_cast<std::size_t>(count > 0 ? count : 0), 0xEE);
    const std::int32_t r = AVIGETSOUND(file, n, stream, kind, buffer.data(), count);
    return {r, buffer};
}

class ChunkAccess : public ::testing::Test {
  protected:
    AVIFILEREC* Open(const AviLayout& layout, std::uint32_t flags = MMIO_READ) {
        bytes_ = BuildAvi(layout, &movi_);
        opened_ = std::make_unique<OpenedAvi>(path_, bytes_, flags);
        return opened_->get();
    }
    AVIFILEREC* OpenBytes(const Bytes& bytes) {
        bytes_ = bytes;
        opened_ = std::make_unique<OpenedAvi>(path_, bytes_);
        return opened_->get();
    }
    TempDir dir_;
    std::string path_ = dir_.File("chunks.avi");
    Bytes bytes_;
    std::uint32_t movi_ = 0;
    std::unique_ptr<OpenedAvi> opened_;
};

// Chunks 00db 01wb 00pc 00db 01wb: the two numberings reach the same chunks.
class TwoStreams : public ChunkAccess {
  protected:
    void SetUp() override {
        layout_.header = {StreamList(StreamHeader("vids"), Pattern(40)),
                          StreamList(StreamHeader("auds"), Pattern(16))};
        layout_.movie = {{"00db", Pattern(30, 0), AVIIF_KEYFRAME},
                         {"01wb", Pattern(11, 50)},
                         {"00pc", Pattern(8, 80)},
                         {"00db", Pattern(30, 100), 0},
                         {"01wb", Pattern(100, 150)}};
        file_ = Open(layout_);
        ASSERT_NE(file_, nullptr);
    }
    const ByteVector& Data(int i) const { return layout_.movie[i].data.data; }
    AviLayout layout_;
    AVIFILEREC* file_ = nullptr;
};

TEST_F(TwoStreams, ChunkInfoReportsLengthFlagsAndKindInIndexOrder) {
    struct Case {
        std::uint16_t stream;
        std::int32_t n;
        std::int32_t result, length = 0;
        std::uint32_t flags = 0;
        std::uint32_t kind = 0; // a 16-bit kind, held wide for an unpadded record
    };
    const Case cases[] = {
        {0, 0, 1, 30, AVIIF_KEYFRAME, kDb},
        {0, 1, 1, 8, 0, kPc},
        {0, 2, 1, 30, 0, kDb},
        {1, 0, 1, 11, 0, kWb},
        {1, 1, 1, 100, 0, kWb},
        {0, 3, 0},
        {1, 2, 0},
        {0, -1, 0},
        {2, 0, 0},
        {100, 0, 0}, // "10": no such chunks
    };
    for (const Case& c : cases) {
        std::int32_t length = -7;
        std::uint32_t flags = 0xDEAD;
        std::uint16_t kind = 0xBEEF;
        EXPECT_EQ(AVIGETCHUNKINFO(file_, c.stream, c.n, &length, &flags, &kind), c.result)
            << "stream " << c.stream << " n " << c.n;
        if (c.result == 1) {
            EXPECT_EQ(length, c.length) << "stream " << c.stream << " n " << c.n;
            EXPECT_EQ(flags, c.flags) << "stream " << c.stream << " n " << c.n;
            EXPECT_EQ(kind, c.kind) << "stream " << c.stream << " n " << c.n;
        } else {
            EXPECT_EQ(length, -7);
            EXPECT_EQ(flags, 0xDEADu);
            EXPECT_EQ(kind, 0xBEEF);
        }
        EXPECT_EQ(AVIGETCHUNKINFO(file_, c.stream, c.n, nullptr, nullptr, nullptr), c.result);
    }
}

TEST_F(TwoStreams, GetChunkAndGetSoundReadTheSameChunks) {
    EXPECT_EQ(GetChunk(file_, 0, 0, 30), std::make_pair(1, Data(0)));
    EXPECT_EQ(GetChunk(file_, 0, 1, 8), std::make_pair(1, Data(2)));
    EXPECT_EQ(GetChunk(file_, 0, 2, 30), std::make_pair(1, Data(3)));
    EXPECT_EQ(GetChunk(file_, 1, 1, 100), std::make_pair(1, Data(4)));
    // The sound functions count streams from 1 and chunks of one exact id.
    EXPECT_EQ(GetSound(file_, 0, 2, kWb, 11), std::make_pair(0, Data(1)));
    EXPECT_EQ(GetSound(file_, 1, 2, kWb, 100), std::make_pair(0, Data(4)));
    EXPECT_EQ(GetSound(file_, 1, 1, kDb, 30), std::make_pair(0, Data(3))); // past the 00pc
    EXPECT_EQ(GetSound(file_, 0, 1, kWb, 1).first, 2);                     // no 00wb
    EXPECT_EQ(GetSound(file_, 2, 2, kWb, 1).first, 2);                     // no third 01wb

    // A count smaller than the chunk reads its first bytes.
    EXPECT_EQ(GetChunk(file_, 1, 1, 3), std::make_pair(1, ByteVector{150, 151, 152}));
    EXPECT_EQ(GetSound(file_, 1, 2, kWb, 3), std::make_pair(0, ByteVector{150, 151, 152}));
    EXPECT_EQ(GetChunk(file_, 0, 3, 1).first, 0);
    EXPECT_EQ(GetChunk(file_, 0, -1, 1).first, 0);
}

// AVIGETCHUNK reads on past the chunk; AVIGETSOUND holds to the chunk's size.
TEST_F(TwoStreams, CountsBeyondTheChunk) {
    auto [result, read] = GetChunk(file_, 0, 0, 30 + 8 + 4);
    EXPECT_EQ(result, 1);
    ByteVector expected = Data(0);
    const ByteVector next = {'0', '1', 'w', 'b', 11, 0, 0, 0, 50, 51, 52, 53};
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(read, expected);

    EXPECT_EQ(GetSound(file_, 0, 1, kDb, 31), std::make_pair(2, ByteVector(31, 0xEE)));
    EXPECT_EQ(GetSound(file_, 0, 1, kDb, 30).first, 0);
    EXPECT_EQ(GetSound(file_, 0, 1, kDb, 0).first, 0);
    EXPECT_EQ(AVIGETSOUND(file_, 0, 1, kDb, nullptr, 0), 0);
    EXPECT_EQ(GetSound(file_, 0, 1, kDb, -1).first, 2); // taken as unsigned: larger
    EXPECT_EQ(GetChunk(file_, 0, 0, 0).first, 1);
    ByteVector one(1);
    EXPECT_EQ(AVIGETCHUNK(file_, 0, 0, one.data(), -1), AVI_READ_NOTFOUND);
    // More than the rest of the file: a short read.
    EXPECT_EQ(GetChunk(file_, 0, 0, static_cast<std::int32_t>(bytes_.size())).first,
              AVI_READ_NOTFOUND);
}

TEST_F(TwoStreams, FilePositionRules) {
    // The sound functions put the position back, on success and on failure.
    for (std::int32_t start : {0, 17, 1000}) {
        ASSERT_EQ(mmioSeek(file_->hmmioFile, start, MMIO_SEEK_SET), start);
        EXPECT_EQ(GetSound(file_, 0, 2, kWb, 11).first, 0);
        EXPECT_EQ(Position(file_), start);
        EXPECT_EQ(GetSound(file_, 0, 2, kWb, 12).first, 2);
        EXPECT_EQ(Position(file_), start);
        EXPECT_EQ(GetSound(file_, 9, 2, kWb, 1).first, 2);
        EXPECT_EQ(Position(file_), start);
    }
    // AVIGETCHUNK leaves it just past the bytes read; AVIGETCHUNKINFO does not move it.
    const std::uint32_t chunk3 = movi_ + 4 + 38 + 20 + 16; // 00db, 01wb (odd: fill), 00pc
    ASSERT_EQ(bytes_.FourCCAt(chunk3), "00db");
    EXPECT_EQ(GetChunk(file_, 0, 2, 10).first, 1);
    EXPECT_EQ(Position(file_), static_cast<std::int32_t>(chunk3 + 8 + 10));
    EXPECT_EQ(AVIGETCHUNKINFO(file_, 1, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Position(file_), static_cast<std::int32_t>(chunk3 + 8 + 10));
}

TEST_F(ChunkAccess, UpdateSoundOverwritesTheStartOfTheChunkInPlace) {
    AviLayout layout;
    layout.header = {StreamList(StreamHeader("auds"), Pattern(16))};
    layout.movie = {{"00wb", Pattern(100)}, {"00wb", Pattern(20, 7)}};
    AVIFILEREC* file = Open(layout, MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(mmioSeek(file->hmmioFile, 33, MMIO_SEEK_SET), 33);
    const ByteVector replacement(60, 0xA5);
    EXPECT_EQ(AVIUPDATESOUND(file, 0, 1, kWb, replacement.data(), 60), 0);
    EXPECT_EQ(Position(file), 33);
    EXPECT_EQ(AVIUPDATESOUND(file, 1, 1, kWb, replacement.data(), 21), 2); // larger than 20
    EXPECT_EQ(AVIUPDATESOUND(file, 2, 1, kWb, replacement.data(), 1), 2);  // no third chunk
    EXPECT_EQ(AVIUPDATESOUND(file, 0, 1, kWb, replacement.data(), -1), 2);
    EXPECT_EQ(Position(file), 33);
    // Read back through the same handle, then from the closed file.
    ByteVector expected(60, 0xA5);
    for (std::uint8_t b = 60; b < 100; ++b)
        expected.push_back(b);
    EXPECT_EQ(GetSound(file, 0, 1, kWb, 100), std::make_pair(0, expected));
    opened_->Close();
    const Bytes after = ReadFile(path_);
    ASSERT_EQ(after.size(), bytes_.size());
    const std::size_t data = movi_ + 4 + 8;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool inside = i >= data && i < data + 60;
        ASSERT_EQ(after.data[i], inside ? 0xA5 : bytes_.data[i]) << "at " << i;
    }
}

TEST_F(ChunkAccess, UpdateSoundNeedsWriteAccess) {
    AviLayout layout;
    layout.movie = {{"00wb", Pattern(10)}};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);
    const ByteVector replacement(10, 1);
    EXPECT_EQ(AVIUPDATESOUND(file, 0, 1, kWb, replacement.data(), 10), 2);
    opened_->Close();
    EXPECT_EQ(ReadFile(path_).data, bytes_.data);
}

// Both stream rules: "%2.2ld" cut to two characters for AVIGETCHUNK; '0' and
// 0x2F + stream for the sound functions.
TEST_F(ChunkAccess, StreamCharactersOfBothNumberings) {
    AviLayout layout;
    layout.movie = {{"10dc", Pattern(4, 1)}, {"12dc", Pattern(4, 2)}, {"0:wb", Pattern(4, 3)},
                    {"0/wb", Pattern(4, 4)}, {"65dc", Pattern(4, 5)}, {"09dc", Pattern(4, 6)}};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);
    struct Case {
        std::uint16_t stream;
        std::uint8_t first;
    };
    for (const Case& c : {Case{10, 1}, Case{100, 1}, Case{1000, 1}, Case{12, 2}, Case{123, 2},
                          Case{65535, 5}, Case{9, 6}}) {
        EXPECT_EQ(GetChunk(file, c.stream, 0, 1), std::make_pair(1, ByteVector{c.first}))
            << "stream " << c.stream;
    }
    EXPECT_EQ(GetSound(file, 0, 11, kWb, 1), std::make_pair(0, ByteVector{3}));  // "0:"
    EXPECT_EQ(GetSound(file, 0, 0, kWb, 1), std::make_pair(0, ByteVector{4}));   // "0/"
    EXPECT_EQ(GetSound(file, 0, 256, kWb, 1), std::make_pair(0, ByteVector{4})); // mod 256
    EXPECT_EQ(GetSound(file, 0, 10, AVI_KIND('d', 'c'), 1), std::make_pair(0, ByteVector{6}));
    EXPECT_EQ(GetChunk(file, 11, 0, 1).first, 0); // "11": the sound rule's "0:" is not found
}

// A damaged idx1: the offsets of each entry say where the chunk is.
TEST_F(ChunkAccess, DamagedIndexOffsets) {
    const Bytes movie =
        List("movi", {Chunk("00dc", Pattern(16, 0)), Chunk("01wb", Pattern(8, 40)),
                      Chunk("00dc", Pattern(16, 20)), Chunk("01wb", Pattern(8, 60))});
    // RIFF 12, hdrl 12 + avih 64: movi at 88, its type at 96; chunks at 100, 124, 140, 164.
    const std::uint32_t fileEnd = 88 + static_cast<std::uint32_t>(movie.size()) + 8 + 16 * 6;
    const Bytes index = Bytes()
                            .Append(IndexEntry("00dc", 0, 4 + 10, 16))     // into the data
                            .Append(IndexEntry("00dc", 0, fileEnd, 16))    // past the end
                            .Append(IndexEntry("00dc", 0, 124 - 96, 16))   // at 01wb
                            .Append(IndexEntry("00dc", 0, 0x7FFFFFF0, 16)) // past 2^31
                            .Append(IndexEntry("01wb", 0, 4, 8))           // at 00dc
                            .Append(IndexEntry("01wb", 0, 0u - 96u, 8));   // absolute 0
    const Bytes bytes =
        Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}), movie, Chunk("idx1", index)});
    ASSERT_EQ(bytes.size(), fileEnd);
    AVIFILEREC* file = OpenBytes(bytes);
    ASSERT_NE(file, nullptr);

    EXPECT_EQ(GetChunk(file, 0, 0, 16).first, AVI_READ_NOTFOUND); // no header with its id there
    EXPECT_EQ(GetChunk(file, 0, 1, 16).first, AVI_READ_NOTFOUND); // no header at all
    EXPECT_EQ(GetChunk(file, 0, 2, 8).first, AVI_READ_NOTFOUND);  // another id
    EXPECT_EQ(GetChunk(file, 0, 3, 16).first, 0);                 // the seek fails
    // AVIGETSOUND searches on from the offset for a chunk with the id: from
    // the first 00dc it reaches the first 01wb.
    EXPECT_EQ(GetSound(file, 0, 2, kWb, 8), std::make_pair(0, Pattern(8, 40).data));
    EXPECT_EQ(GetSound(file, 1, 2, kWb, 8).first, 2); // offset 0 is refused
    // 00dc from an offset inside the data of the first chunk: the walk runs
    // over the data as if it were headers, and finds no chunk.
    EXPECT_EQ(GetSound(file, 0, 1, AVI_KIND('d', 'c'), 16).first, 2);
    // From the entry that points at the first 01wb, the second 00dc is found.
    EXPECT_EQ(GetSound(file, 2, 1, AVI_KIND('d', 'c'), 16),
              std::make_pair(0, Pattern(16, 20).data));
    EXPECT_EQ(GetSound(file, 1, 1, AVI_KIND('d', 'c'), 1).first, 2); // past the end
    EXPECT_EQ(GetSound(file, 3, 1, AVI_KIND('d', 'c'), 1).first, 2); // past 2^31
}

// The last chunk of the movie list is cut by the end of the file.
TEST_F(ChunkAccess, ChunkCutShortByTheEndOfTheFile) {
    AviLayout layout;
    layout.movie = {{"00dc", Pattern(16)}, {"00wb", Pattern(8)}, {"00dc", Pattern(64)}};
    layout.withIndex = false; // rebuilt from the movie list
    Bytes whole = BuildAvi(layout, &movi_);
    whole.data.resize(whole.size() - 40);
    AVIFILEREC* file = OpenBytes(whole);
    ASSERT_NE(file, nullptr);
    std::int32_t length = 0;
    ASSERT_EQ(AVIGETCHUNKINFO(file, 0, 2, &length, nullptr, nullptr), 1);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(GetChunk(file, 0, 2, 64).first, AVI_READ_NOTFOUND);
    EXPECT_EQ(GetChunk(file, 0, 2, 24).first, 1);
    EXPECT_EQ(GetSound(file, 1, 1, AVI_KIND('d', 'c'), 64).first, 2);
    EXPECT_EQ(GetSound(file, 1, 1, AVI_KIND('d', 'c'), 24).first, 0);
}

// An index rebuilt from records: their chunks are reached, the records are not.
TEST_F(ChunkAccess, ChunksInsideRecords) {
    const Bytes bytes =
        Riff("AVI ",
             {List("hdrl", {Chunk("avih", MainHeader())}),
              List("movi",
                   {List("rec ", {Chunk("00dc", Pattern(6, 1)), Chunk("01wb", Pattern(3, 9))}),
                    List("rec ", {Chunk("00dc", Pattern(6, 2)), Chunk("01wb", Pattern(3, 8))})})});
    AVIFILEREC* file = OpenBytes(bytes);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetChunk(file, 0, 1, 6), std::make_pair(1, Pattern(6, 2).data));
    EXPECT_EQ(GetChunk(file, 1, 0, 3), std::make_pair(1, Pattern(3, 9).data));
    EXPECT_EQ(GetSound(file, 1, 2, kWb, 3), std::make_pair(0, Pattern(3, 8).data));
    EXPECT_EQ(GetChunk(file, 0, 2, 1).first, 0);
}

// A file past 1 GiB goes on in a second form, RIFF "AVIX", that idx1 does
// not cover: its chunks are numbered after those of the first form.
TEST_F(ChunkAccess, SecondFormFollowsTheFirst) {
    test::AviLayout layout;
    layout.header = {test::StreamList(test::StreamHeader("vids"), Pattern(40))};
    layout.movie = {{"00dc", Pattern(10, 1), AVIIF_KEYFRAME},
                    {"00dc", Pattern(10, 2), AVIIF_KEYFRAME}};
    Bytes bytes = BuildAvi(layout);
    bytes.Append(Riff("AVIX", {List("movi", {Chunk("00dc", Pattern(10, 3))})}));
    AVIFILEREC* file = OpenBytes(bytes);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetChunk(file, 0, 0, 10), std::make_pair(1, Pattern(10, 1).data));
    EXPECT_EQ(GetChunk(file, 0, 1, 10), std::make_pair(1, Pattern(10, 2).data));
    EXPECT_EQ(GetChunk(file, 0, 2, 10), std::make_pair(1, Pattern(10, 3).data));
    EXPECT_EQ(GetChunk(file, 0, 3, 10).first, 0);
    EXPECT_EQ(GetSound(file, 2, 1, AVI_KIND('d', 'c'), 10), std::make_pair(0, Pattern(10, 3).data));
    std::int32_t h = 0, f = 0, e = 0;
    std::uint8_t header[48];
    EXPECT_EQ(AVIGETSTREAMHEADER(file, 0, header, &h, &f, &e), AVI_READ_OK);
    EXPECT_EQ(f, 40);
}

} // namespace

} // namespace zebavi::test
