// The system's files behind platform/os, the same on every system: positioned
// reads and writes, emptying on create, refusal of what is not a disk file,
// deleting, names with characters beyond ASCII as a host passes them, and
// the calls a test makes fail (file_test_hooks.h).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <zebavi40.h>

#include "platform/os/file.h"
#include "platform/os/file_test_hooks.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

TEST(OsFile, PositionedWritesAndReadsCreateAndEmpty) {
    TempDir dir;
    const std::string path = dir.File("f.bin");
    std::uint64_t size = 7;
    {
        os::File file;
        ASSERT_TRUE(file.Open(path.c_str(), os::Access::kReadWrite, true, &size));
        EXPECT_EQ(size, 0u);
        // A write past the end leaves a hole of zeros before it.
        ASSERT_TRUE(file.WriteAt("tail", 4, 10));
        ASSERT_TRUE(file.WriteAt("head", 4, 0));
        char buffer[16] = {};
        EXPECT_EQ(file.ReadAt(buffer, sizeof buffer, 0), 14); // short at the end
        EXPECT_EQ(std::memcmp(buffer, "head\0\0\0\0\0\0tail", 14), 0);
        EXPECT_EQ(file.ReadAt(buffer, 4, 14), 0);
        EXPECT_EQ(file.ReadAt(buffer, 4, 1000), 0);
        // Three buffers, each filled before the next; short at the end.
        char first[3] = {}, second[2] = {}, third[8] = {};
        const os::File::Piece pieces[] = {{first, 3}, {second, 2}, {third, 8}};
        const std::int64_t n = file.ReadScatter(pieces, 3, 1);
        ASSERT_GE(n, 3);
        EXPECT_EQ(std::memcmp(first, "ead", 3), 0);
        if (n >= 5) {
            EXPECT_EQ(std::memcmp(second, "\0\0", 2), 0);
            EXPECT_EQ(std::memcmp(third, "\0\0\0\0tail", static_cast<std::size_t>(n - 5)), 0);
        }
        EXPECT_EQ(file.ReadScatter(pieces, 3, 14), 0);
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadFile(path).size(), 14u);
    {
        os::File file;
        ASSERT_TRUE(file.Open(path.c_str(), os::Access::kRead, false, &size));
        EXPECT_EQ(size, 14u);
        EXPECT_FALSE(file.WriteAt("x", 1, 0)); // opened for reading only
    }
    os::File again;
    ASSERT_TRUE(again.Open(path.c_str(), os::Access::kWrite, true, &size));
    EXPECT_EQ(size, 0u); // create empties an existing file
    char byte;
    EXPECT_EQ(again.ReadAt(&byte, 1, 0), -1); // opened for writing only
    EXPECT_TRUE(again.Close());
    EXPECT_EQ(ReadFile(path).size(), 0u);
    EXPECT_TRUE(os::RemoveFile(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(os::RemoveFile(path.c_str()));
}

TEST(OsFile, WhatIsNoDiskFileIsRefused) {
    TempDir dir;
    std::uint64_t size = 0;
    const std::string missing = dir.File("missing.bin");
    const std::string device = NullDeviceName();
    for (const std::string& name : {missing, dir.path(), device}) {
        os::File file;
        EXPECT_FALSE(file.Open(name.c_str(), os::Access::kRead, false, &size)) << name;
        EXPECT_NE(file.LastError(), 0) << name;
        EXPECT_FALSE(file.IsOpen()) << name;
    }
    os::File file;
    EXPECT_FALSE(file.Open(device.c_str(), os::Access::kReadWrite, true, &size));
    EXPECT_FALSE(file.Open(nullptr, os::Access::kRead, false, &size));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A host passes a name in its system's narrow characters: UTF-8 on Linux, the
// ANSI code page on Windows. Either way the file made is the one of that name.
TEST(OsFile, NamesBeyondAsciiAsTheHostWritesThem) {
    TempDir dir;
    const char8_t* name = u8"Caf\u00e9 \u00fcber \u00c5\u00e6.avi";
    const std::filesystem::path expected = std::filesystem::path(dir.path()) / name;
    const std::string hostName =
        HostFileName(dir.path() + "/" + reinterpret_cast<const char*>(name));
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(hostName.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    AVICLOSE(file);
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_EQ(std::filesystem::file_size(expected), 2048u + 8); // up to movi, then idx1
    file = AVIOPEN(hostName.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(header.dwFlags, AVIF_HASINDEX);
    AVICLOSE(file);
    EXPECT_EQ(AVIOPEN(hostName.c_str(), MMIO_DELETE, nullptr, 0), AVIOPEN_DELETED);
    EXPECT_FALSE(std::filesystem::exists(expected));
}

// The nth call of one kind fails, once or from then on, as the system's
// own failure does; the other kinds go on.
TEST(OsFile, FaultsFailTheNthCallOfTheirKind) {
    TempDir dir;
    const std::string path = dir.File("f.bin");
    std::uint64_t size = 0;
    os::File file;
    char buffer[9] = {};
    const os::File::Piece piece{buffer, 4};
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent" : "once");
        ASSERT_TRUE(file.Close()); // at once when not open
        ASSERT_TRUE(file.Open(path.c_str(), os::Access::kReadWrite, true, &size));
        ASSERT_TRUE(file.WriteAt("abcdefgh", 8, 0));
        // A full disk: the bytes inside the file still go there, of those
        // that would extend it half.
        os::FileSetFailAfter(os::FileCall::kWrite, 2, persistent);
        EXPECT_TRUE(file.WriteAt("A", 1, 0));
        EXPECT_TRUE(file.WriteAt("B", 1, 1));
        EXPECT_FALSE(file.WriteAt("WXYZ", 4, 6)); // the third: "WX" inside, "Y" fits
        EXPECT_EQ(file.WriteAt("CD", 2, 2), !persistent);
        EXPECT_EQ(file.ReadAt(buffer, 9, 0), 9); // reads are left alone
        EXPECT_EQ(file.ReadScatter(&piece, 1, 0), 4);
        os::FileSetFailAfter(os::FileCall::kWrite, -1, false);
        EXPECT_EQ(os::FileFaultsSoFar().calls, 4u);
        EXPECT_EQ(os::FileFaultsSoFar().failed, persistent ? 2u : 1u);
        EXPECT_EQ(std::string(buffer, 9), "ABCDefWXY");
        ASSERT_TRUE(file.WriteAt("abcdefgh", 8, 0));

        os::FileSetFailAfter(os::FileCall::kRead, 0, persistent);
        EXPECT_EQ(file.ReadAt(buffer, 8, 0), -1);
        EXPECT_EQ(file.ReadAt(buffer, 8, 0), persistent ? -1 : 8);
        EXPECT_EQ(file.ReadScatter(&piece, 1, 0), 4);
        os::FileSetFailAfter(os::FileCall::kScatterRead, 1, persistent);
        EXPECT_EQ(file.ReadScatter(&piece, 1, 0), 4);
        EXPECT_EQ(file.ReadScatter(&piece, 1, 0), -1);
        EXPECT_EQ(file.ReadScatter(&piece, 1, 0), persistent ? -1 : 4);
        EXPECT_EQ(file.ReadAt(buffer, 8, 0), 8);

        os::FileSetFailAfter(os::FileCall::kOpen, 0, persistent);
        os::File other;
        EXPECT_FALSE(other.Open(path.c_str(), os::Access::kRead, false, &size));
        EXPECT_NE(other.LastError(), 0);
        EXPECT_EQ(other.Open(path.c_str(), os::Access::kRead, false, &size), !persistent);
        os::FileSetFailAfter(os::FileCall::kOpen, -1, false);
    }
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(path).size(), 9u);
}

} // namespace

} // namespace zebavi::test
