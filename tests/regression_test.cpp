// Inputs that once broke the library, each kept under the name of what it
// caught.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "platform/riff/mmio.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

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

// A display chunk whose declared size leaves more than 2^31 - 1 bytes of
// display data (found by the byte-change sweep: a size byte set to 0x80)
// would report a negative size; it is not found, like one too small for its
// type.
TEST(Regression, DisplayChunkSizeBeyondSignedCount) {
    TempDir dir;
    const std::string path = dir.File("a.avi");
    Bytes huge;
    huge.FourCC("DISP").U32(0x80000004u).U32(8).Append(Pattern(8));
    WriteFile(path, Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}),
                                  Chunk("DISP", Bytes().U32(1).Append(Pattern(4))),
                                  List("movi", {Chunk("00db", Pattern(4))}), huge}));
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::int32_t size = -1;
    unsigned char type[4] = {};
    EXPECT_EQ(AVIGETDISPCHUNKINFO(file, 0, &size, type), 1);
    EXPECT_EQ(size, 4);
    size = -1;
    EXPECT_EQ(AVIGETDISPCHUNKINFO(file, 1, &size, type), 0);
    EXPECT_EQ(size, -1);
    unsigned char data[8];
    EXPECT_EQ(AVIGETDISPCHUNK(file, 1, data, 8), 0);
    AVICLOSE(file);
}

} // namespace

} // namespace zebavi::test
