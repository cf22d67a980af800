// The tool's byte sources (tools/support/byte_source.h): a file read through
// its window gives, for any order of reads, the bytes that the same bytes in
// memory give, across the window's edges, the size of a read that goes
// straight to the file, and the end of the file.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/byte_source.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"

namespace zebavi::test {

namespace {

TEST(ByteSource, AFileGivesWhatTheSameBytesInMemoryGive) {
    TempDir dir;
    const Bytes bytes = Pattern(300 * 1024 + 77, 3);
    WriteFile(dir.File("in.bin"), bytes);
    const tool::FileSource file(dir.File("in.bin"));
    const tool::MemorySource memory(bytes.bytes(), bytes.size());
    ASSERT_EQ(file.Size(), memory.Size());

    std::mt19937 draw(7);
    const std::size_t counts[] = {0,         1,         8, 12, 4095, 4096, 32 * 1024, 32 * 1024 + 1,
                                  64 * 1024, 200 * 1024};
    std::uint64_t at = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t count = counts[draw() % std::size(counts)];
        switch (draw() % 4) {
        case 0:
            at = draw() % (bytes.size() + 1);
            break; // anywhere
        case 1:
            at = at + draw() % 200;
            break; // a walk forward
        case 2:
            at = bytes.size() - std::min(bytes.size(), count);
            break; // up to the end
        default:
            at = (at / 4096 + 1) * 4096 - count / 2;
            break; // across a page edge
        }
        std::vector<std::uint8_t> fromFile(count + 1, 0xEE), fromMemory(count + 1, 0xEE);
        const bool inFile = file.ReadWithin(at, fromFile.data(), count);
        ASSERT_EQ(inFile, memory.ReadWithin(at, fromMemory.data(), count)) << at << " " << count;
        ASSERT_EQ(inFile, at <= bytes.size() && count <= bytes.size() - at) << at << " " << count;
        ASSERT_EQ(fromFile, fromMemory) << "read " << i << ": " << count << " at " << at;
    }
}

TEST(ByteSource, AFileThatIsNoRegularFileIsRefused) {
    TempDir dir;
    EXPECT_THROW(tool::FileSource(dir.File("missing.bin")), tool::ToolError);
    EXPECT_THROW(tool::FileSource{dir.path()}, tool::ToolError);
}

} // namespace

} // namespace zebavi::test
