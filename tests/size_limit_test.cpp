// The first form's limit. A file written through the exports keeps its first
// RIFF form below 1 GiB: a chunk or record that would take the form past it
// (with the standard indexes and the idx1 chunk that closing the form adds)
// goes into a later form, RIFF "AVIX", and the writing goes on. A chunk
// that no form can hold is refused with 2 and writes nothing.
//
// The test moves the writing position close to the limit with a seek inside
// the movie list: the bytes skipped form a hole that the file system keeps
// sparse, so the 1 GiB file takes a few blocks of disk. It is skipped where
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

constexpr std::int64_t kFirstFormLimit = std::int64_t{1} << 30; // where the first form ends

// True when the folder keeps a hole past the limit without allocating it.
bool KeepsHoles(const std::string& path) {
    bool written;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.seekp(kFirstFormLimit + 4096);
        written = static_cast<bool>(out.put(1).flush());
    }
    const std::uint64_t allocated = test::AllocatedBytes(path);
    (void)std::remove(path.c_str());
    return written && allocated > 0 && allocated < (64 << 20);
}

std::int64_t Position(AVIFILEREC* file) {
    return mmioSeek64(file->hmmioFile, 0, MMIO_SEEK_CUR);
}

std::uint32_t U32At(std::FILE* f, std::int64_t at) {
    unsigned char b[4] = {};
    std::fseek(f, static_cast<long>(at), SEEK_SET);
    if (std::fread(b, 1, 4, f) != 4) return 0;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

class SizeLimit : public WrittenFileTest, public ::testing::WithParamInterface<bool> {};

// Chunks up to a last one that ends the first form exactly at its limit;
// the next one, even an empty one, begins a later form.
TEST_P(SizeLimit, FirstFormEndsAtItsLimitAndTheNextChunkBeginsALaterForm) {
    if (!KeepsHoles(dir_.File("probe"))) GTEST_SKIP() << "the file system does not keep holes";
    const bool records = GetParam();
    AVIFILEREC* file = Create(records);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    const Bytes first = Pattern(16, 1);
    const Bytes data = Pattern(4000, 7);
    // One chunk (records: a record with one chunk) of `size` bytes.
    auto write = [&](const Bytes& bytes, std::int32_t size) {
        return records ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), bytes.bytes(), size, 0, 0,
                                        nullptr, 0)
                       : AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), bytes.bytes(), size);
    };
    ASSERT_EQ(write(first, 16), AVI_WRITE_OK);
    const std::int64_t overhead = (records ? 12 : 0) + 8; // a record's list, the chunk header
    const std::uint32_t perWrite = records ? 2 : 1;       // index entries

    // Close to the limit. What closing the first form adds: its standard
    // index (24 bytes and 8 a chunk, behind an 8-byte header) and idx1 (8
    // bytes and 16 an entry).
    const std::int64_t start = kFirstFormLimit - 5 * (overhead + 4000) - 4096;
    ASSERT_EQ(mmioSeek(file->hmmioFile, static_cast<std::int32_t>(start), MMIO_SEEK_SET), start);
    std::uint32_t chunks = 1;
    const auto closing = [&](std::uint32_t moreChunks) {
        const std::int64_t n = chunks + moreChunks;
        return 8 + 24 + 8 * n + 8 + 16 * (std::int64_t{file->dwIndexCount} + perWrite * moreChunks);
    };
    while (Position(file) + overhead + 4000 + closing(1) <= kFirstFormLimit) {
        ASSERT_EQ(write(data, 4000), AVI_WRITE_OK);
        ++chunks;
    }
    const std::int64_t room = kFirstFormLimit - Position(file) - closing(1) - overhead;
    ASSERT_GE(room, 0);
    ASSERT_LT(room, 4000);
    ASSERT_EQ(room % 2, 0); // every chunk, and so every size here, is even
    const std::int64_t end = Position(file) + overhead + room;
    ASSERT_EQ(write(data, static_cast<std::int32_t>(room)), AVI_WRITE_OK);
    ++chunks;
    EXPECT_EQ(Position(file), end) << "the last chunk of the first form";
    ASSERT_EQ(write(data, 0), AVI_WRITE_OK);
    EXPECT_EQ(Position(file), kFirstFormLimit + 12 + 12 + (records ? 12 : 8))
        << "an empty chunk (records: an empty record) behind a later form's headers";
    EXPECT_EQ(AVICLOSE(file), 0);

    std::FILE* f = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::int64_t{U32At(f, 4)} + 8, kFirstFormLimit) << "the first form's end";
    EXPECT_EQ(U32At(f, kFirstFormLimit), MakeFourCC("RIFF"));
    EXPECT_EQ(U32At(f, kFirstFormLimit + 8), MakeFourCC("AVIX"));
    std::fclose(f);

    MainAVIHeader header{};
    AVIFILEREC* reader = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(reader, nullptr);
    std::vector<unsigned char> buffer(4000);
    ASSERT_EQ(AVIGETCHUNK(reader, 0, 0, buffer.data(), 16), AVI_READ_OK);
    EXPECT_EQ(std::memcmp(buffer.data(), first.bytes(), 16), 0);
    for (std::uint32_t n = 1; n < chunks; ++n) {
        std::int32_t length = 0;
        ASSERT_EQ(
            AVIGETCHUNKINFO(reader, 0, static_cast<std::int32_t>(n), &length, nullptr, nullptr),
            AVI_READ_OK)
            << n;
        ASSERT_EQ(length, n + 1 < chunks ? 4000 : room) << n;
        ASSERT_EQ(AVIGETCHUNK(reader, 0, static_cast<std::int32_t>(n), buffer.data(), length),
                  AVI_READ_OK)
            << n;
        EXPECT_EQ(std::memcmp(buffer.data(), data.bytes(), static_cast<std::size_t>(length)), 0)
            << n;
    }
    // The empty chunk in the later form (an empty record holds none).
    std::int32_t length = -1;
    const auto last = static_cast<std::int32_t>(chunks);
    EXPECT_EQ(AVIGETCHUNKINFO(reader, 0, last, &length, nullptr, nullptr),
              records ? AVI_READ_SHORT : AVI_READ_OK);
    if (!records) {
        EXPECT_EQ(length, 0);
        EXPECT_EQ(AVIGETCHUNK(reader, 0, last, buffer.data(), 0), AVI_READ_OK);
    }
    EXPECT_EQ(AVIGETCHUNKINFO(reader, 0, last + 1, nullptr, nullptr, nullptr), AVI_READ_SHORT);
    AVICLOSE(reader);
    (void)std::remove(path_.c_str());
}

INSTANTIATE_TEST_SUITE_P(Chunks, SizeLimit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Records" : "PlainChunks");
                         });

// A chunk larger than any form can hold is refused before anything is
// written, whatever the position.
class SizeLimitSmall : public WrittenFileTest {};

TEST_F(SizeLimitSmall, ChunkLargerThanAnyFormIsRefused) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    const Bytes data = Pattern(16);
    ASSERT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), data.bytes(), 16), AVI_WRITE_OK);
    const std::int64_t before = Position(file);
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
