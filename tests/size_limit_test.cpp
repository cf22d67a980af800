// The size limit of a written file. Positions in the chunk services are
// signed 32-bit, so a file ends at 2^31 - 1 bytes at the most (the RIFF size
// fields, unsigned 32-bit, would allow 4 GiB; the seek convention does not).
// A write whose chunk or record, together with the idx1 chunk that AVICLOSE
// must still add, would pass that limit is refused with 2 and writes nothing;
// the file then closes into one that opens and reads.
//
// The test moves the writing position close to the limit with a seek inside
// the movie list: the bytes skipped form a hole that the file system keeps
// sparse, so the 2 GiB file takes a few blocks of disk. It is skipped where
// the file system does not keep holes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/riff_builder.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

constexpr std::int64_t kLimit = 0x7FFFFFFF; // the last position a file can reach

// True when the folder keeps a 2 GiB hole without allocating it.
bool KeepsHoles(const std::string& path) {
    bool written;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.seekp(kLimit - 1);
        written = static_cast<bool>(out.put(1).flush());
    }
    const std::uint64_t allocated = test::AllocatedBytes(path);
    (void)std::remove(path.c_str());
    return written && allocated > 0 && allocated < (64 << 20);
}

std::int32_t Position(AVIFILEREC* file) {
    return mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
}

class SizeLimit : public WrittenFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SizeLimit, WritePastTheLimitIsRefusedAndTheFileStillClosesAndReads) {
    if (!KeepsHoles(dir_.File("probe"))) GTEST_SKIP() << "the file system does not keep holes";
    const bool records = GetParam();
    AVIFILEREC* file = Create(records);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    const Bytes first = Pattern(16, 1);
    const Bytes data = Pattern(1000, 7);
    // Writes one chunk (records: a record with one chunk) of `size` bytes.
    auto write = [&](std::int32_t size) {
        return records ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), data.bytes(), size, 0, 0,
                                        nullptr, 0)
                       : AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), data.bytes(), size);
    };
    ASSERT_EQ(records
                  ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), first.bytes(), 16, 0, 0, nullptr, 0)
                  : AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), first.bytes(), 16),
              AVI_WRITE_OK);
    const std::uint32_t perWrite = records ? 2 : 1; // index entries
    const std::int32_t chunkBytes = (records ? 12 : 0) + 8 + 1000;

    // Close to the limit: room for a few chunks and the index.
    const std::int32_t start = static_cast<std::int32_t>(kLimit - 1 - 5 * chunkBytes - 4096);
    ASSERT_EQ(mmioSeek(file->hmmioFile, start, MMIO_SEEK_SET), start);
    int written = 0;
    for (;;) {
        const std::int32_t before = Position(file);
        const std::int32_t r = write(1000);
        if (r != AVI_WRITE_OK) {
            EXPECT_EQ(r, AVI_WRITE_FAILED);
            EXPECT_EQ(Position(file), before) << "a refused write moved the position";
            break;
        }
        ++written;
        ASSERT_LT(written, 100);
    }
    EXPECT_GE(written, 4);
    // The last bytes: a chunk that fills the room exactly (even, as chunks
    // are), after which not even an empty chunk fits.
    const std::int64_t index = 8 + 16 * (std::int64_t{file->dwIndexCount} + perWrite);
    const std::int64_t room = kLimit - Position(file) - index - (records ? 12 : 0) - 8;
    ASSERT_GT(room, 0);
    ASSERT_LT(room, 1000 + chunkBytes);
    const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(room & ~1, 1000));
    if (last < 1000) {
        EXPECT_EQ(write(last + 1 < room ? last + 2 : last + 1), AVI_WRITE_FAILED);
        EXPECT_EQ(write(last), AVI_WRITE_OK);
        ++written;
    }
    EXPECT_EQ(write(0), AVI_WRITE_FAILED); // an empty chunk or record takes room too
    EXPECT_EQ(write(1), AVI_WRITE_FAILED);
    AVICLOSE(file);

    // The file ends within the limit, its sizes settled, and it reads.
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_LE(status.st_size, kLimit);
    EXPECT_GT(status.st_size, kLimit - 2 * chunkBytes);
    MainAVIHeader header{};
    AVIFILEREC* reader = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ckRiff.cksize, static_cast<std::uint32_t>(status.st_size - 8));
    std::int32_t length = 0;
    unsigned char buffer[1000];
    ASSERT_EQ(AVIGETCHUNK(reader, 0, 0, buffer, 16), AVI_READ_OK);
    EXPECT_EQ(std::memcmp(buffer, first.bytes(), 16), 0);
    for (int n = 1; n <= written; ++n) {
        ASSERT_EQ(AVIGETCHUNKINFO(reader, 0, n, &length, nullptr, nullptr), AVI_READ_OK) << n;
        ASSERT_EQ(AVIGETCHUNK(reader, 0, n, buffer, length), AVI_READ_OK) << n;
        EXPECT_EQ(std::memcmp(buffer, data.bytes(), static_cast<std::size_t>(length)), 0) << n;
    }
    EXPECT_EQ(AVIGETCHUNKINFO(reader, 0, written + 1, &length, nullptr, nullptr), AVI_READ_SHORT);
    AVICLOSE(reader);
    (void)std::remove(path_.c_str());
}

INSTANTIATE_TEST_SUITE_P(Chunks, SizeLimit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Records" : "PlainChunks");
                         });

// A chunk larger than what any file can hold is refused before anything is
// written, whatever the position.
class SizeLimitSmall : public WrittenFileTest {};

TEST_F(SizeLimitSmall, ChunkLargerThanAnyFileIsRefused) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    const Bytes data = Pattern(16);
    ASSERT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), data.bytes(), 16), AVI_WRITE_OK);
    const std::int32_t before = Position(file);
    // The data pointer is never read: the size alone is refused.
    EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), data.bytes(), 0x7FFFFFF0),
              AVI_WRITE_FAILED);
    EXPECT_EQ(
        AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), data.bytes(), 0x7FFFFFF0, 0, 0, nullptr, 0),
        AVI_WRITE_FAILED);
    EXPECT_EQ(Position(file), before);
    AVICLOSE(file);
    MainAVIHeader header{};
    AVIFILEREC* reader = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(reader, nullptr);
    std::int32_t length = 0;
    EXPECT_EQ(AVIGETCHUNKINFO(reader, 0, 0, &length, nullptr, nullptr), AVI_READ_OK);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(AVIGETCHUNKINFO(reader, 0, 1, &length, nullptr, nullptr), AVI_READ_SHORT);
    AVICLOSE(reader);
}

} // namespace

} // namespace zebavi::test
