// Large reads that the buffer window does not hold go straight to the
// caller, bringing the bytes after them into the window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/mmio.h"
#include "support/temp_dir.h"

namespace {

using test::Bytes;
using test::Chunk;
using test::List;
using test::Pattern;

// Chunks of 64 KiB (odd-sized every other time), each followed by a small
// one: a walk that reads every large chunk whole costs at most one system
// call per large chunk (the data straight to the caller, the next header
// with it), and every byte read is the file's.
TEST(MmioLargeReads, WalkOfLargeChunksIsExactWithOneSystemCallAtMostEach) {
    std::vector<Bytes> chunks;
    constexpr int kChunks = 40;
    for (int i = 0; i < kChunks; ++i) {
        chunks.push_back(Chunk("00dc", Pattern(65536 + (i & 1), static_cast<std::uint8_t>(i))));
        chunks.push_back(Chunk("01wb", Pattern(2048, static_cast<std::uint8_t>(100 + i))));
    }
    test::TempDir dir;
    const std::string path = dir.File("large.riff");
    test::WriteFile(path, List("movi", chunks));
    HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO movi{};
    ASSERT_EQ(mmioDescend(h, &movi, nullptr, 0), 0u);
    const std::uint64_t before = mmioSystemCallCount(h);
    std::vector<std::uint8_t> buffer(65537);
    for (int i = 0; i < kChunks; ++i) {
        MMCKINFO ck{};
        ck.ckid = MakeFourCC('0', '0', 'd', 'c');
        ASSERT_EQ(mmioDescend(h, &ck, &movi, MMIO_FINDCHUNK), 0u) << "chunk " << i;
        const auto size = static_cast<std::int32_t>(ck.cksize);
        ASSERT_EQ(mmioRead(h, buffer.data(), size), size);
        ASSERT_EQ(std::memcmp(buffer.data(), chunks[2 * i].bytes() + 8, ck.cksize), 0)
            << "chunk " << i;
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
    }
    EXPECT_LE(mmioSystemCallCount(h) - before, kChunks + 2u);
    mmioClose(h, 0);
}

// A large read past the end of the file gives what is there; reads and
// writes after it see the file as it is.
TEST(MmioLargeReads, ShortAtTheEndAndExactAfterWrites) {
    test::TempDir dir;
    const std::string path = dir.File("short.bin");
    const Bytes content = Pattern(100000);
    test::WriteFile(path, content);
    HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    std::vector<std::uint8_t> buffer(200000);
    ASSERT_EQ(mmioSeek(h, 60000, MMIO_SEEK_SET), 60000);
    EXPECT_EQ(mmioRead(h, buffer.data(), 50000), 40000);
    EXPECT_EQ(std::memcmp(buffer.data(), content.bytes() + 60000, 40000), 0);
    EXPECT_EQ(mmioRead(h, buffer.data(), 40000), 0);

    // The bytes after a large read come from the window; a write there
    // reaches both the following reads and the file.
    ASSERT_EQ(mmioSeek(h, 0, MMIO_SEEK_SET), 0);
    ASSERT_EQ(mmioRead(h, buffer.data(), 40000), 40000);
    ASSERT_EQ(mmioWrite(h, "abcd", 4), 4);
    ASSERT_EQ(mmioSeek(h, 0, MMIO_SEEK_SET), 0);
    ASSERT_EQ(mmioRead(h, buffer.data(), 50000), 50000);
    EXPECT_EQ(std::memcmp(buffer.data(), content.bytes(), 40000), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + 40000, "abcd", 4), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + 40004, content.bytes() + 40004, 9996), 0);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    Bytes expected = content;
    std::memcpy(expected.data.data() + 40000, "abcd", 4);
    EXPECT_EQ(test::ReadFile(path).data, expected.data);
}

} // namespace
