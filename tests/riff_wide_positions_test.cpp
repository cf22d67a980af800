// The 64-bit calls of the RIFF chunk services, which the reading path uses
// past 2^31 - 1, beside the 32-bit calls and writes, which stop there. The
// file is sparse: 4.5 GiB in a few blocks of disk.
#include <gtest/gtest.h>

#include "platform/riff/mmio.h"
#include "support/sparse_bytes.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

//   0            RIFF size 0xFFFFFFF0 "ONE "
//   12             JUNK size 0xBFFFFFF0 (a hole)
//   0xC0000004     "mid " size 4 "abcd"
//   0xFFFFFFF8   RIFF size ... "TWO "
//   0x100000004    JUNK size 0x1FFFFFFF (a hole; and its fill byte)
//   0x12000000C    "far " size 5 "vwxyz"
TEST(RiffWidePositions, SeekDescendAscendAndReadPast4GiB) {
    SparseBytes b;
    b.Append(
        Bytes().FourCC("RIFF").U32(0xFFFFFFF0u).FourCC("ONE ").FourCC("JUNK").U32(0xBFFFFFF0u));
    b.Skip(0xBFFFFFF0u);
    ASSERT_EQ(b.size(), 0xC0000004u);
    b.Append(Bytes().FourCC("mid ").U32(4).FourCC("abcd"));
    b.Skip(0xFFFFFFF8u - b.size());
    b.Append(
        Bytes().FourCC("RIFF").U32(0x2000001Au).FourCC("TWO ").FourCC("JUNK").U32(0x1FFFFFFFu));
    b.Skip(0x20000000u);
    ASSERT_EQ(b.size(), 0x12000000Cu);
    b.Append(Bytes().FourCC("far ").U32(5).Append(Bytes::Text("vwxyz")).U8(0));
    TempDir dir;
    const std::string path = dir.File("wide.riff");
    if (!b.WriteSparse(path)) GTEST_SKIP() << "the file system does not keep holes";
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    const auto size = static_cast<std::int64_t>(b.size());
    EXPECT_EQ(mmioFileSize(file), size);

    // Past 2^31 - 1 a 64-bit seek reaches the file's bytes only; the 32-bit
    // seek refuses all of them.
    EXPECT_EQ(mmioSeek64(file, -1, MMIO_SEEK_SET), -1);
    EXPECT_EQ(mmioSeek64(file, 0x7FFFFFFF, MMIO_SEEK_SET), 0x7FFFFFFF);
    EXPECT_EQ(mmioSeek64(file, size, MMIO_SEEK_SET), size);
    EXPECT_EQ(mmioSeek64(file, 1, MMIO_SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek64(file, 0, MMIO_SEEK_CUR), size);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_END), -1);
    EXPECT_EQ(mmioSeek64(file, -6, MMIO_SEEK_END), size - 6);
    char far[5];
    EXPECT_EQ(mmioRead(file, far, 5), 5);
    EXPECT_EQ(std::string(far, 5), "vwxyz");
    // Writing stops at 2^31 - 1 whatever the seek.
    EXPECT_EQ(mmioSeek64(file, 0xC0000000, MMIO_SEEK_SET), 0xC0000000);
    EXPECT_EQ(mmioWrite(file, "x", 1), -1);

    // Descents with 64-bit records, from the start of the file.
    ASSERT_EQ(mmioSeek64(file, 0, MMIO_SEEK_SET), 0);
    MMCKINFO64 one{}, two{}, chunk{};
    ASSERT_EQ(mmioDescend64(file, &one, nullptr, 0), 0u);
    EXPECT_EQ(one.fccType, MakeFourCC("ONE "));
    chunk.ckid = MakeFourCC("mid ");
    ASSERT_EQ(mmioDescend64(file, &chunk, &one, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(chunk.qwDataOffset, 0xC000000Cu);
    char mid[4];
    EXPECT_EQ(mmioRead(file, mid, 4), 4);
    EXPECT_EQ(std::string(mid, 4), "abcd");
    ASSERT_EQ(mmioAscend64(file, &one), 0u);
    EXPECT_EQ(mmioSeek64(file, 0, MMIO_SEEK_CUR), 0xFFFFFFF8);
    two.fccType = MakeFourCC("TWO ");
    ASSERT_EQ(mmioDescend64(file, &two, nullptr, MMIO_FINDRIFF), 0u);
    chunk.ckid = MakeFourCC("far ");
    ASSERT_EQ(mmioDescend64(file, &chunk, &two, MMIO_FINDCHUNK), 0u); // past the odd JUNK
    EXPECT_EQ(chunk.qwDataOffset, 0x120000014u);
    EXPECT_EQ(chunk.cksize, 5u);
    ASSERT_EQ(mmioAscend64(file, &chunk), 0u);
    EXPECT_EQ(mmioSeek64(file, 0, MMIO_SEEK_CUR), size);
    EXPECT_NE(mmioDescend64(file, &chunk, nullptr, 0), 0u); // the end of the file

    // The 32-bit descent gives up where a chunk would take it past 2^31 - 1.
    ASSERT_EQ(mmioSeek64(file, 0, MMIO_SEEK_SET), 0);
    MMCKINFO narrow{};
    ASSERT_EQ(mmioDescend(file, &narrow, nullptr, 0), 0u);
    narrow.ckid = MakeFourCC("mid ");
    EXPECT_NE(mmioDescend(file, &narrow, nullptr, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(mmioClose(file, 0), 0u);
}

} // namespace

} // namespace zebavi::test
