// Inputs that once broke the library, each kept under the name of what it
// caught.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "platform/mmio.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace test;

// A read of 0 bytes may come with a null buffer (a host reading a format of
// size 0): nothing is copied, the result is 0, also inside the buffer window.
TEST(Regression, ZeroByteReadIntoNullBuffer) {
    TempDir dir;
    const std::string path = dir.File("a.bin");
    WriteFile(path, Pattern(64));
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(file, nullptr);
    unsigned char byte = 0;
    ASSERT_EQ(mmioRead(file, &byte, 1), 1); // the window now holds the file
    EXPECT_EQ(mmioRead(file, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 1);
    mmioClose(file, 0);
}

} // namespace
