// Appending from the start of a file in pieces that do not divide the window
// size: every window goes out whole, one system call each, and the bytes on
// disk are the bytes written.
#include <gtest/gtest.h>

#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

TEST(MmioFullWindows, AppendsGoOutInWholeWindows) {
    test::TempDir dir;
    const std::string path = dir.File("appended.bin");
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_WRITE | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    constexpr std::size_t kWindow = 256 * 1024;
    constexpr std::int32_t kPiece = 8200;
    const test::Bytes data = test::Pattern(4 * kWindow + 1000, 11);
    const std::uint64_t before = mmioSystemCallCount(file);
    std::size_t written = 0;
    while (written + kPiece <= data.size()) {
        ASSERT_EQ(mmioWrite(file, data.bytes() + written, kPiece), kPiece);
        written += kPiece;
    }
    EXPECT_EQ(mmioSystemCallCount(file) - before, written / kWindow);
    ASSERT_EQ(mmioClose(file, 0), 0u);
    const test::Bytes bytes = test::ReadFile(path);
    ASSERT_EQ(bytes.size(), written);
    EXPECT_TRUE(std::equal(bytes.data.begin(), bytes.data.end(), data.data.begin()));
}

} // namespace

} // namespace zebavi::test
