// How reads use the buffer window: fills from page-aligned starts, and large
// reads that it does not hold straight to the caller, bringing the bytes
// after them into the window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

using test::Bytes;
using test::Chunk;
using test::List;
using test::Pattern;

// Chunks of 64 KiB (odd-sized every other time), each followed by a small
// one: a walk that reads every large chunk whole costs at most one system
// call per large chunk (the data straight to the caller, the next header
// with it), and every byte read is the file's.
TEST(MmioReadWindow, WalkOfLargeChunksIsExactWithOneSystemCallAtMostEach) {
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
TEST(MmioReadWindow, ShortAtTheEndAndExactAfterWrites) {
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

// A fill starts at the page below the position: the bytes before it are
// served from the window too, and a position past the end reads nothing.
TEST(MmioReadWindow, FillsFromAlignedStarts) {
    test::TempDir dir;
    const std::string path = dir.File("aligned.bin");
    const Bytes content = Pattern(10000, 3);
    test::WriteFile(path, content);
    HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    const std::uint64_t before = mmioSystemCallCount(h);
    for (std::int32_t at : {4097, 4096, 4095, 9999, 0}) {
        std::uint8_t byte = 0;
        ASSERT_EQ(mmioSeek(h, at, MMIO_SEEK_SET), at);
        ASSERT_EQ(mmioRead(h, &byte, 1), 1) << "at " << at;
        EXPECT_EQ(byte, content.data[static_cast<std::size_t>(at)]) << "at " << at;
    }
    // 4097 fills [4096, 10000); 4095 and 0 fill [0, 10000) once. Each fill
    // is two reads: the bytes there are, and the one that finds the end.
    EXPECT_EQ(mmioSystemCallCount(h) - before, 4u);
    for (std::int32_t at : {10000, 10001, 12287, 12288, 20000}) {
        std::uint8_t byte = 0;
        ASSERT_EQ(mmioSeek(h, at, MMIO_SEEK_SET), at);
        EXPECT_EQ(mmioRead(h, &byte, 1), 0) << "at " << at;
    }
    std::vector<std::uint8_t> tail(600);
    ASSERT_EQ(mmioSeek(h, 9500, MMIO_SEEK_SET), 9500);
    EXPECT_EQ(mmioRead(h, tail.data(), 600), 500);
    EXPECT_EQ(std::memcmp(tail.data(), content.bytes() + 9500, 500), 0);
    mmioClose(h, 0);
}

} // namespace

} // namespace zebavi::test
