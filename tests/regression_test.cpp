// Inputs that once broke the library, each kept under the name of what it
// caught.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "platform/riff/mmio.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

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
