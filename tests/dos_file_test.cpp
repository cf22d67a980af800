// Files by name with 16-bit reads.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/display/dos_file.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

// Exercises opening, seeking, reading and closing on a ten-byte file in a temporary directory: the
// first test compares the number of open descriptors before and after exist-only and failing
// opens, the second takes one handle through seeks, short reads and its close.
TEST(DosFile, ExistLeavesNothingOpenAndMissingFails) {
    TempDir dir;
    WriteFile(dir.File("a.bin"), Pattern(10));
    const int descriptors = OpenDescriptorCount();
    OFSTRUCT record{};
    EXPECT_GE(OpenFile(dir.File("a.bin").c_str(), &record, OF_EXIST), 0);
    EXPECT_STREQ(record.szPathName, dir.File("a.bin").c_str());
    EXPECT_EQ(OpenFile(dir.File("none.bin").c_str(), &record, OF_EXIST), HFILE_ERROR);
    EXPECT_NE(record.nErrCode, 0);
    EXPECT_EQ(OpenFile(dir.File("none.bin").c_str(), &record, OF_READ), HFILE_ERROR);
    EXPECT_EQ(OpenFile(nullptr, &record, OF_READ), HFILE_ERROR);
    EXPECT_EQ(OpenFile(dir.File("a.bin").c_str(), &record, 0x1000), HFILE_ERROR);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(DosFile, SeeksAndReadsShortAtTheEnd) {
    TempDir dir;
    WriteFile(dir.File("a.bin"), Pattern(10));
    OFSTRUCT record{};
    const HFILE file = OpenFile(dir.File("a.bin").c_str(), &record, OF_READ);
    ASSERT_GT(file, 0);
    unsigned char buffer[16] = {};
    EXPECT_EQ(_llseek(file, 6, 0), 6);
    // From offset 6 only 4 of the 16 bytes asked for remain; each byte of the pattern equals its
    // offset, hence 6 to 9.
    EXPECT_EQ(_lread(file, buffer, 16), 4);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(buffer[3], 9);
    EXPECT_EQ(_lread(file, buffer, 16), 0);
    // Origin 2 counts from the end: 10 - 2 = 8.
    EXPECT_EQ(_llseek(file, -2, 2), 8);
    EXPECT_EQ(_llseek(file, -20, 0), HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, 3), HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);
    // A closed handle is refused everywhere.
    EXPECT_EQ(_lread(file, buffer, 1), 0xFFFF);
    EXPECT_EQ(_llseek(file, 0, 0), HFILE_ERROR);
    EXPECT_EQ(_lclose(file), HFILE_ERROR);
    EXPECT_EQ(_lread(12345, buffer, 1), 0xFFFF);
}

} // namespace

} // namespace zebavi::test
