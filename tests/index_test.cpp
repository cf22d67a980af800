// The chunk index: growth, idx1 written and loaded, and lookups that give
// exactly what a scan from the first entry gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "avi/index.h"
#include "support/fault_sweep.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

// Fills the chunk index of a newly created file with made-up entries and compares its stored
// fields, its written bytes and its lookups with known answers. ChunkAt describes a chunk, the
// fixture's Append hands it to IndexAppend, and the tests then read the record or call the find
// functions. Chunks need not exist in the file, because these tests look at the index alone.
// TearDown closes file_, so a test that closes the record itself must open another with SetUp
// before it ends.
MMCKINFO ChunkAt(const char* id, std::uint32_t offset, std::uint32_t length) {
    MMCKINFO ck{};
    std::memcpy(&ck.ckid, id, 4);
    ck.cksize = length;
    // The descriptor holds the position of the data, 8 bytes past the chunk's header, while the
    // index stores the header's position: offset 2048 goes in as 2056 and is expected back as
    // 2048.
    ck.dwDataOffset = offset + 8;
    return ck;
}

// A created file's record, whose index the tests fill directly.
class Index : public ::testing::Test {
  protected:
    void SetUp() override {
        // MMIO_CREATE starts the file afresh, so tests may call SetUp again on the same path to
        // get an empty index.
        file_ = AVIOPEN(dir_.File("index.avi").c_str(), MMIO_WRITE | MMIO_CREATE, &header_,
                        sizeof header_);
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override { AVICLOSE(file_); }
    void Append(const char* id, std::uint32_t offset, std::uint32_t length,
                std::uint32_t flags = 0) {
        MMCKINFO ck = ChunkAt(id, offset, length);
        // Bit 0 is AVIIF_LIST. The index takes the id of such an entry from the list type, so the
        // type must be set before the append.
        if (flags & 1) ck.fccType = avi::FOURCC_rec;
        // A fatal assertion returns from this helper alone; the calling test goes on.
        ASSERT_EQ(avi::IndexAppend(file_, &ck, flags), 1);
    }

    TempDir dir_;
    MainAVIHeader header_{};
    AVIFILEREC* file_ = nullptr;
};

TEST_F(Index, GrowsBy256EntriesAtATime) {
    for (std::uint32_t i = 0; i < 300; ++i) {
        Append("00dc", 2048 + 16 * i, 8);
        // Growth happens when an entry finds no room: the 256th (i = 255) still fits and the 257th
        // doubles the capacity to 512.
        EXPECT_EQ(file_->dwIndexCapacity, i < 256 ? 256u : 512u) << "after entry " << i;
    }
    EXPECT_EQ(file_->dwIndexCount, 300u);
    EXPECT_EQ(file_->lpIndex[299].dwChunkOffset, 2048u + 16 * 299);
}

TEST_F(Index, GrowthFailureKeepsTheOldBlockAndAppendsNothing) {
    MMCKINFO ck = ChunkAt("00dc", 4096, 2);
    bool appended = false;
    FaultSweep("IndexAppend")
        .Faults({Fault::kMemory})
        .Prepare([&] { // a new record whose index is full at 256 entries
            // Starting from a new record keeps entries of an earlier run out of the count.
            AVICLOSE(file_);
            SetUp();
            // Exactly 256 entries fill the first block, so the single append in the body has to
            // allocate.
            for (int i = 0; i < 256; ++i)
                Append("00dc", 2048, 1);
        })
        .Body([&] { appended = avi::IndexAppend(file_, &ck, 0); })
        .Check([&](const FaultCase& c) {
            // c.met tells whether the fault struck. The append must fail exactly then, with count
            // and capacity unchanged.
            EXPECT_EQ(appended, !c.met);
            EXPECT_EQ(file_->dwIndexCount, c.met ? 256u : 257u);
            EXPECT_EQ(file_->dwIndexCapacity, c.met ? 256u : 512u);
            ASSERT_NE(file_->lpIndex, nullptr);
            // The last old entry must survive either way, whether the block was replaced or kept.
            EXPECT_EQ(file_->lpIndex[255].dwChunkLength, 1u);
            if (c.met) {
                EXPECT_TRUE(avi::IndexAppend(file_, &ck, 0)); // works again
            }
        })
        .Run();
}

TEST_F(Index, RecordEntriesTakeTheListType) {
    Append("LIST", 2048, 1020, AVIIF_LIST);
    EXPECT_EQ(file_->lpIndex[0].ckid, avi::FOURCC_rec);
    EXPECT_EQ(file_->lpIndex[0].dwFlags, AVIIF_LIST);
    EXPECT_EQ(file_->lpIndex[0].dwChunkOffset, 2048u);
    EXPECT_EQ(file_->lpIndex[0].dwChunkLength, 1020u);
}

TEST_F(Index, WriteMakesOffsetsRelativeToTheMovieData) {
    // Written offsets are counted from here: 2048 becomes 4 and 2066 becomes 22.
    file_->dwMoviOffset = 2044;
    Append("00dc", 2048, 10);
    Append("01wb", 2066, 3);
    // IndexWrite starts at the current position, so it is noted before the call to find idx1 in
    // the finished file.
    const std::int32_t at = mmioSeek(file_->hmmioFile, 0, MMIO_SEEK_CUR);
    ASSERT_EQ(avi::IndexWrite(file_), 1);
    AVICLOSE(file_);
    file_ = nullptr;
    const Bytes bytes = ReadFile(dir_.File("index.avi"));
    // The chunk takes 40 bytes: an 8-byte header and two entries of 16, each holding id, flags,
    // offset and length in that order. The first offset is thus at 8 + 8 = 16 and the second at
    // 32.
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(at) + 40);
    EXPECT_EQ(bytes.FourCCAt(at), "idx1");
    EXPECT_EQ(bytes.U32At(at + 4), 32u);
    EXPECT_EQ(bytes.FourCCAt(at + 8), "00dc");
    EXPECT_EQ(bytes.U32At(at + 16), 4u);
    EXPECT_EQ(bytes.U32At(at + 20), 10u);
    EXPECT_EQ(bytes.U32At(at + 32), 22u);
    SetUp(); // TearDown closes a record
}

TEST_F(Index, FindByStreamUsesTheTwoDigitPrefix) {
    Append("00db", 100, 1);
    Append("00pc", 200, 2);
    Append("01wb", 300, 3);
    Append("rec ", 400, 4, AVIIF_LIST);
    Append("00db", 500, 5);
    Append("10dc", 600, 6);
    Append("0:wb", 700, 7);
    // The starting values differ from the expected ones, so each match below shows that the call
    // wrote its output.
    std::int32_t length = -1;
    std::uint32_t flags = 99, offset = 0;
    std::uint16_t kind = 0;
    // n counts from zero among the entries of one stream, whatever their last two characters.
    // Stream 0 owns lengths 1, 2 and 5, so n = 1 gives the 00pc entry.
    ASSERT_EQ(avi::IndexFindByStream(file_, 0, 1, &length, &flags, &kind, &offset), 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(kind, AVI_KIND('p', 'c'));
    EXPECT_EQ(offset, 200u);
    // Outputs the caller does not want may be null. n = 2 passes over the 01wb and rec entries
    // between.
    ASSERT_EQ(avi::IndexFindByStream(file_, 0, 2, &length, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(length, 5);
    // n equal to the number of the stream's entries, and n negative: not found, nothing written.
    length = -7;
    EXPECT_EQ(avi::IndexFindByStream(file_, 0, 3, &length, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(avi::IndexFindByStream(file_, 0, -1, &length, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(length, -7);
    // 100 and 1000 give "10"; the writing side's stream 11 ("0:") is never reached.
    EXPECT_EQ(avi::IndexFindByStream(file_, 100, 0, &length, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(avi::IndexFindByStream(file_, 1000, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(avi::IndexFindByStream(file_, 10, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(avi::IndexFindByStream(file_, 1, 0, &length, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(length, 3);
    // Appends after the first lookup are found too.
    Append("01wb", 800, 8);
    EXPECT_EQ(avi::IndexFindByStream(file_, 1, 1, &length, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(length, 8);
}

TEST_F(Index, FindByIdMatchesAllFourCharacters) {
    Append("01wb", 100, 1);
    Append("00db", 200, 2);
    Append("01wb", 300, 3);
    // The result is the chunk offset itself, or -1 when there is no such entry. n counts only
    // entries with the same full id, so 00db is passed over.
    EXPECT_EQ(avi::IndexFindById(file_, 0, MakeFourCC('0', '1', 'w', 'b')), 100);
    EXPECT_EQ(avi::IndexFindById(file_, 1, MakeFourCC('0', '1', 'w', 'b')), 300);
    EXPECT_EQ(avi::IndexFindById(file_, 2, MakeFourCC('0', '1', 'w', 'b')), -1);
    EXPECT_EQ(avi::IndexFindById(file_, 0, MakeFourCC('0', '1', 'w', 'c')), -1);
    Append("01wb", 400, 4);
    // The same question gave -1 before the append, so an earlier miss must not be remembered as
    // final.
    EXPECT_EQ(avi::IndexFindById(file_, 2, MakeFourCC('0', '1', 'w', 'b')), 400);
}

// Lookups through the position tables agree with a plain scan everywhere,
// also beyond entry 65535, and while entries keep being appended.
TEST_F(Index, LookupsAgreeWithAScan) {
    // The fixed seed gives the same sequence of ids on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const char* ids[] = {"00dc", "00db", "01wb", "02wb", "rec ", "10dc", "99xx"};
    // The reference answer. seen goes up only on a prefix match, because && skips the second test
    // otherwise. The signed 64-bit result keeps -1 apart from every 32-bit offset.
    const auto scanByPrefix = [&](std::uint16_t prefix, std::uint32_t n) -> std::int64_t {
        std::uint32_t seen = 0;
        for (std::uint32_t i = 0; i < file_->dwIndexCount; ++i)
            if ((file_->lpIndex[i].ckid & 0xFFFF) == prefix && seen++ == n)
                return file_->lpIndex[i].dwChunkOffset;
        return -1;
    };
    for (std::uint32_t i = 0; i < 70000; ++i) {
        // An offset of i * 16 is unique to its entry, so comparing offsets proves that the very
        // same entry was found.
        Append(ids[random() % 7], i * 16, i);
        // Lookups run at i = 0, 9973 and so on up to 69811, between appends, so tables built by an
        // earlier lookup must take in the entries added since.
        if (i % 9973 != 0) continue;
        for (std::uint16_t stream : {0, 1, 2, 10, 99}) {
            const std::uint16_t prefix = avi::ReadingStreamPrefix(stream);
            // Each id gets about 10000 of the 70000 entries and prefix 00 about 20000, so the list
            // covers hits near the front, hits far along and plain misses.
            for (std::uint32_t n : {0u, 1u, 5000u, 9999u, 30000u}) {
                std::uint32_t offset = 0;
                const std::int32_t found =
                    avi::IndexFindByStream(file_, stream, static_cast<std::int32_t>(n), nullptr,
                                           nullptr, nullptr, &offset);
                const std::int64_t expected = scanByPrefix(prefix, n);
                ASSERT_EQ(found, expected >= 0 ? 1 : 0) << "stream " << stream << " n " << n;
                if (found) {
                    ASSERT_EQ(offset, expected);
                }
            }
        }
    }
    // The last 00dc entry lies beyond position 65535.
    std::uint32_t last = 0, count = 0;
    for (std::uint32_t i = 0; i < file_->dwIndexCount; ++i)
        if (file_->lpIndex[i].ckid == MakeFourCC('0', '0', 'd', 'c')) {
            last = i;
            ++count;
        }
    ASSERT_GT(last, 65535u);
    std::uint32_t offset = 0;
    ASSERT_EQ(avi::IndexFindByStream(file_, 0, 0, nullptr, nullptr, nullptr, &offset), 1);
    std::int32_t length = 0;
    // Entries with "00" are 00dc and 00db: count them both.
    std::uint32_t both = 0;
    // Each comparison adds 1 or 0. As n starts at zero, both - 1 is the stream's last entry and
    // both is the first miss.
    for (std::uint32_t i = 0; i < file_->dwIndexCount; ++i)
        both += (file_->lpIndex[i].ckid & 0xFFFF) == avi::ReadingStreamPrefix(0);
    ASSERT_EQ(avi::IndexFindByStream(file_, 0, static_cast<std::int32_t>(both - 1), &length,
                                     nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(avi::IndexFindByStream(file_, 0, static_cast<std::int32_t>(both), nullptr, nullptr,
                                     nullptr, nullptr),
              0);
    // count - 1 names the last 00dc entry, and its offset was appended as position times 16.
    EXPECT_EQ(avi::IndexFindById(file_, static_cast<std::uint16_t>(count - 1),
                                 MakeFourCC('0', '0', 'd', 'c')),
              static_cast<std::int32_t>(last * 16));
}

TEST(IndexPrefix, ReadingAndWritingSideIds) {
    EXPECT_EQ(avi::ReadingStreamPrefix(0), AVI_KIND('0', '0'));
    EXPECT_EQ(avi::ReadingStreamPrefix(9), AVI_KIND('0', '9'));
    EXPECT_EQ(avi::ReadingStreamPrefix(42), AVI_KIND('4', '2'));
    EXPECT_EQ(avi::ReadingStreamPrefix(100), AVI_KIND('1', '0'));
    // Only the first two decimal digits are kept, so 123 reads as 12 and 65535 as 65.
    EXPECT_EQ(avi::ReadingStreamPrefix(123), AVI_KIND('1', '2'));
    EXPECT_EQ(avi::ReadingStreamPrefix(65535), AVI_KIND('6', '5'));
    // Writing counts streams from 1 and adds the number less one to the character 0 without a
    // carry: 10 gives 9, 11 gives the colon that follows 9, and 0 gives the slash before 0.
    EXPECT_EQ(avi::WritingChunkId(1, AVI_KIND('d', 'c')), MakeFourCC('0', '0', 'd', 'c'));
    EXPECT_EQ(avi::WritingChunkId(10, AVI_KIND('w', 'b')), MakeFourCC('0', '9', 'w', 'b'));
    EXPECT_EQ(avi::WritingChunkId(11, AVI_KIND('w', 'b')), MakeFourCC('0', ':', 'w', 'b'));
    EXPECT_EQ(avi::WritingChunkId(0, AVI_KIND('w', 'b')), MakeFourCC('0', '/', 'w', 'b'));
    // 0xFFD1 is 65489, and 48 + 65488 = 65536, whose low byte is 0.
    EXPECT_EQ(avi::WritingChunkId(0xFFD1, AVI_KIND('w', 'b')),
              MakeFourCC('0', 0, 'w', 'b')); // mod 256
}

} // namespace

} // namespace zebavi::test
