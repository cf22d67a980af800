// Calls that must be refused before they touch the file: a count of -1
// against a chunk whose size field is 0xFFFFFFFF (where the unsigned size
// test passes and -1 is also what a failed transfer returns), and a write
// given no data for a non-zero size. A refused call leaves every byte of the
// file and every index entry as they were.
#include <gtest/gtest.h>

#include <vector>

#include <zebavi40.h>

#include "support/avi_builder.h"
#include "support/riff_builder.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

const std::uint16_t kWb = AVI_KIND('w', 'b');

// A file whose sound chunk and strh claim 0xFFFFFFFF bytes: each is the last
// thing in its list, so its size is never walked past.
Bytes HugeSizes() {
    return Riff("AVI ",
                {List("hdrl", {Chunk("avih", MainHeader()),
                               List("strl", {Chunk("strf", Pattern(18)),
                                             ChunkDeclared("strh", 0xFFFFFFFFu, Pattern(56))})}),
                 List("movi", {ChunkDeclared("00wb", 0xFFFFFFFFu, Pattern(16))}),
                 Chunk("idx1", IndexEntry("00wb", 0, 4, 0xFFFFFFFFu))});
}

TEST(RefusedCalls, CountOfMinusOneAgainstAHugeSizeFails) {
    TempDir dir;
    const std::string path = dir.File("huge.avi");
    const Bytes bytes = HugeSizes();
    WriteFile(path, bytes);
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READWRITE, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> buffer(64, 0xEE);
    EXPECT_EQ(AVIGETSOUND(file, 0, 1, kWb, buffer.data(), -1), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATESOUND(file, 0, 1, kWb, buffer.data(), -1), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATESTREAMHEADER(file, 1, buffer.data(), -1), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATEFILEHEADER(file, buffer.data(), -1), AVI_WRITE_FAILED);
    // The whole counts still work.
    EXPECT_EQ(AVIGETSOUND(file, 0, 1, kWb, buffer.data(), 16), AVI_WRITE_OK);
    EXPECT_EQ(buffer[15], 15);
    EXPECT_EQ(AVICLOSE(file), 0);
    EXPECT_TRUE(ReadFile(path).data == bytes.data);
}

class RefusedWrite : public WrittenFileTest {};

// Each call given a null buffer with a size fails and leaves the file as if
// it had not been made: the file written around it is byte for byte the one
// written without it.
TEST_F(RefusedWrite, NullDataWithASizeWritesNothing) {
    const auto write = [&](const std::string& path, bool withRefusedCalls) {
        AVIFILEREC* file = Create(true, &path);
        EXPECT_NE(file, nullptr);
        if (withRefusedCalls) {
            EXPECT_EQ(AVICREATESTREAM(file, nullptr, 56), 0);
        }
        EXPECT_EQ(AddStream(file, "vids", 40), 1);
        if (withRefusedCalls) {
            EXPECT_EQ(AVIWRITESTREAMFORMAT(file, nullptr, 40), AVI_WRITE_FAILED);
            EXPECT_EQ(AVICREATESTREAM(file, nullptr, 56), 0);
            // Before the first movie data: nothing of the movi list is begun.
            EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), nullptr, 10), AVI_WRITE_FAILED);
        }
        const Bytes frame = Pattern(100, 3);
        EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), frame.bytes(), 100), AVI_WRITE_OK);
        if (withRefusedCalls) {
            EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), nullptr, 10), AVI_WRITE_FAILED);
            EXPECT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), frame.bytes(), 100, 1,
                                     AVI_KIND('d', 'c'), nullptr, 5),
                      AVI_WRITE_FAILED);
            EXPECT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), nullptr, 7, 1, AVI_KIND('d', 'c'),
                                     frame.bytes(), 100),
                      AVI_WRITE_FAILED);
        }
        // A part of size 0 needs no data.
        EXPECT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), frame.bytes(), 100, 1,
                                 AVI_KIND('d', 'c'), nullptr, 0),
                  AVI_WRITE_OK);
        EXPECT_EQ(AVICLOSE(file), 0);
        return ReadFile(path);
    };
    const Bytes plain = write(dir_.File("plain.avi"), false);
    const Bytes refused = write(path_, true);
    ASSERT_NE(plain.size(), 0u);
    EXPECT_TRUE(refused.data == plain.data);
}

} // namespace

} // namespace zebavi::test
