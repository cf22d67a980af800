// The RIFF header decoder that the chunk services and the tool's readers share
// (platform/base/riff_header.h): the type read only for RIFF and LIST and
// only from 12 bytes, a chunk's end with its fill byte in 64 bits, and the
// bounds asked by subtraction at the edges of the offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/base/riff_header.h"

namespace zebavi::test {

namespace {

TEST(RiffHeader, DecodesTheTypeOfRiffAndListOnlyFromTwelveBytes) {
    struct Case {
        const char* bytes; // 12 bytes: id, size 0x0A090807 or 0xFFFFFFFF, type
        std::size_t count;
        FOURCC type;
        std::size_t headerBytes;
    };
    const Case cases[] = {
        {"LIST\x07\x08\x09\x0Ahdrl", 12, MakeFourCC("hdrl"), 12},
        {"LIST\x07\x08\x09\x0Ahdrl", 8, 0, 12}, // the type is not there
        {"RIFF\x07\x08\x09\x0A"
         "AVI ",
         12, MakeFourCC("AVI "), 12},
        {"avih\x07\x08\x09\x0A"
         "abcd",
         12, 0, 8}, // no type, whatever follows
        {"list\x07\x08\x09\x0A"
         "abcd",
         12, 0, 8}, // ids are compared byte for byte
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes);
        const riff::Header h = riff::Decode(bytes, c.count);
        EXPECT_EQ(h.id, GetLE32(bytes)) << c.bytes;
        EXPECT_EQ(h.size, 0x0A090807u) << c.bytes;
        EXPECT_EQ(h.type, c.type) << c.bytes;
        EXPECT_EQ(h.Bytes(), c.headerBytes) << c.bytes;
    }
}

TEST(RiffHeader, TheEndPassesTheFillByteWithoutWrapping) {
    EXPECT_EQ(riff::PaddedSize(0), 0u);
    EXPECT_EQ(riff::PaddedSize(7), 8u);
    EXPECT_EQ(riff::PaddedSize(8), 8u);
    EXPECT_EQ(riff::PaddedSize(0xFFFFFFFFu), std::uint64_t{1} << 32);
    EXPECT_EQ(riff::End(20, 5), 26u);
    EXPECT_EQ(riff::End(std::uint64_t{1} << 40, 0xFFFFFFFFu),
              (std::uint64_t{1} << 40) + (1ull << 32));
}

TEST(RiffHeader, FitsAsksBySubtraction) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t at, count, end;
        bool fits;
    };
    const Case cases[] = {
        {0, 8, 8, true},
        {1, 8, 8, false},
        {8, 0, 8, true},
        {9, 0, 8, false},
        {12, 8, 19, false},
        {12, 8, 20, true},
        {kTop - 4, 8, kTop, false}, // at + count would wrap past 0
        {kTop - 8, 8, kTop, true},
        {5, kTop, kTop, false},
        {0, kTop, kTop, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(riff::Fits(c.at, c.count, c.end), c.fits)
            << c.at << " + " << c.count << " within " << c.end;
}

} // namespace

} // namespace zebavi::test
