// Reads and writes of zero bytes: a null buffer is allowed, nothing moves,
// and the window is left as it was.
#include <gtest/gtest.h>

#include "platform/riff/mmio.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

TEST(MmioEmptyTransfer, ZeroBytesWithANullBufferMoveNothing) {
    test::TempDir dir;
    const std::string path = dir.File("empty.bin");
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    const unsigned char bytes[3] = {1, 2, 3};
    ASSERT_EQ(mmioWrite(file, bytes, 3), 3);
    EXPECT_EQ(mmioWrite(file, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 3);
    ASSERT_EQ(mmioSeek(file, 1, MMIO_SEEK_SET), 1);
    EXPECT_EQ(mmioRead(file, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 1);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(test::ReadFile(path).data, (std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace

} // namespace zebavi::test
