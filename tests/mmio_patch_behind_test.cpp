// A size field settled behind the buffer window (a chunk longer than the
// window) is written straight to the file; the window stays where it was.
#include <gtest/gtest.h>

#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

TEST(MmioPatchBehind, SettlingALongChunkCostsOneSystemCall) {
    test::TempDir dir;
    const std::string path = dir.File("long.riff");
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    const test::Bytes data = test::Pattern(300 * 1024, 3);
    MMCKINFO list{};
    list.fccType = MakeFourCC('r', 'e', 'c', ' ');
    ASSERT_EQ(mmioCreateChunk(file, &list, MMIO_CREATELIST), 0u);
    ASSERT_EQ(mmioWrite(file, data.bytes(), 200 * 1024), 200 * 1024);
    ASSERT_EQ(mmioWrite(file, data.bytes(), 100 * 1024), 100 * 1024); // the window moves
    const std::uint64_t before = mmioSystemCallCount(file);
    ASSERT_EQ(mmioAscend(file, &list, 0), 0u);
    EXPECT_EQ(mmioSystemCallCount(file) - before, 1u);
    const unsigned char tail[3] = {7, 8, 9};
    ASSERT_EQ(mmioWrite(file, tail, 3), 3); // appended to the window as before
    EXPECT_EQ(mmioSystemCallCount(file) - before, 1u);
    // Read back through the same handle, then on disk.
    ASSERT_EQ(mmioSeek(file, 4, MMIO_SEEK_SET), 4);
    unsigned char size[4] = {};
    ASSERT_EQ(mmioRead(file, size, 4), 4);
    const std::uint32_t expected = 4 + 300 * 1024;
    EXPECT_EQ(size[0] | (size[1] << 8) | (size[2] << 16) | (size[3] << 24), expected);
    ASSERT_EQ(mmioClose(file, 0), 0u);
    const test::Bytes bytes = test::ReadFile(path);
    ASSERT_EQ(bytes.size(), 12u + 300 * 1024 + 3);
    EXPECT_EQ(bytes.U32At(4), expected);
    EXPECT_EQ(bytes.FourCCAt(8), "rec ");
    EXPECT_EQ(bytes.data[12 + 200 * 1024], 3);
    EXPECT_EQ(bytes.data[12 + 300 * 1024 + 2], 9);
}

} // namespace

} // namespace zebavi::test
