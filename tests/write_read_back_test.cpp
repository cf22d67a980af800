// Files written by the library read back through the library: stream
// headers and formats by stream from 0, chunks by stream and ordinal, sound
// chunks by exact id with streams from 1, and in-place updates seen by the
// next read.
#include <gtest/gtest.h>

#include <cstring>

#include <zebavi40.h>

#include "support/written_file.h"

namespace zebavi::test {

namespace {

// Checks a write-then-read round trip through the AVI functions. The parameterised fixture writes
// and closes a two-stream file before each test, once in each layout, and the tests reopen it and
// compare what they read with byte patterns generated again from the same sizes and seeds.
// Writing, updating and sound calls number streams from 1, while header, format and chunk reads
// number them from 0, so stream 2 of the writer is stream 1 of the reader. A second fixture builds
// its own eleven-stream file to reach the end of the two-digit stream ids.
constexpr int kFrames = 5;
const std::uint16_t kDb = AVI_KIND('d', 'b');
const std::uint16_t kWb = AVI_KIND('w', 'b');

// Size and seed both depend on n, so a chunk returned for the wrong ordinal fails the comparison.
// Frame sizes run 1000, 1037, 1074, 1111, 1148; the odd ones need a RIFF pad byte, which must not
// show up in the length read back.
Bytes FrameData(int n) {
    return Pattern(1000 + 37 * n, static_cast<std::uint8_t>(n));
}
// Parity is opposite to that of the frame with the same n (101 against 1000, 102 against 1037), so
// each record holds exactly one chunk that needs padding. Seeds start at 100 to keep sound bytes
// distinct from frame bytes.
Bytes SoundData(int n) {
    return Pattern(101 + n, static_cast<std::uint8_t>(100 + n));
}

class WriteReadBack : public WrittenFileTest, public ::testing::WithParamInterface<bool> {
  protected:
    // A fatal assertion here keeps the test body from running, so the tests can rely on a
    // complete, closed file with kFrames chunks in each stream.
    void SetUp() override {
        WrittenFileTest::SetUp();
        AVIFILEREC* file = Create(GetParam());
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(AddStream(file, "vids", 40 + 1024), 1);
        ASSERT_EQ(AddStream(file, "auds", 18), 2);
        for (int n = 0; n < kFrames; ++n) {
            const Bytes frame = FrameData(n);
            const Bytes sound = SoundData(n);
            const auto frameSize = static_cast<std::int32_t>(frame.size());
            const auto soundSize = static_cast<std::int32_t>(sound.size());
            // One call writes both chunks of record n, which gives them the same ordinal n in
            // their streams.
            ASSERT_EQ(AVIWRITERECORD(file, 1, kDb, frame.bytes(), frameSize, 2, kWb, sound.bytes(),
                                     soundSize),
                      AVI_WRITE_OK);
        }
        AVICLOSE(file);
    }
    AVIFILEREC* Open(std::uint32_t access = MMIO_READ) {
        return AVIOPEN(path_.c_str(), access, &main_, sizeof main_);
    }
    // Filled by Open; the tests read its flags afterwards.
    MainAVIHeader main_{};
};

TEST_P(WriteReadBack, HeadersFormatsAndChunksComeBackAsWritten) {
    AVIFILEREC* file = Open();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(main_.dwFlags & AVIF_HASINDEX, AVIF_HASINDEX);
    EXPECT_EQ((main_.dwFlags & AVIF_ISINTERLEAVED) != 0, GetParam());

    const Bytes written[2] = {StreamHeader("vids"), StreamHeader("auds")};
    const std::int32_t formats[2] = {40 + 1024, 18};
    for (std::uint16_t stream = 0; stream < 2; ++stream) {
        unsigned char header[56] = {};
        // Starting at -1 makes the later check for 0 prove that the call stored a value.
        std::int32_t headerSize = 0, formatSize = 0, extraSize = -1;
        ASSERT_EQ(AVIGETSTREAMHEADER(file, stream, header, &headerSize, &formatSize, &extraSize),
                  AVI_READ_OK);
        EXPECT_EQ(headerSize, 48); // of the 56 written
        EXPECT_EQ(std::memcmp(header, written[stream].bytes(), 48), 0);
        EXPECT_EQ(formatSize, formats[stream]);
        EXPECT_EQ(extraSize, 0); // no strd
        std::vector<unsigned char> format(static_cast<std::size_t>(formatSize));
        ASSERT_EQ(AVIGETSTREAMFORMAT(file, stream, format.data(), formatSize), AVI_READ_OK);
        const Bytes expected = Pattern(static_cast<std::size_t>(formatSize), 1);
        EXPECT_TRUE(std::equal(format.begin(), format.end(), expected.data.begin()));
    }
    EXPECT_EQ(AVIGETSTREAMHEADER(file, 2, nullptr, nullptr, nullptr, nullptr), AVI_READ_NOTFOUND);

    for (int n = 0; n < kFrames; ++n) {
        const Bytes parts[2] = {FrameData(n), SoundData(n)};
        const std::uint16_t kinds[2] = {kDb, kWb};
        for (std::uint16_t stream = 0; stream < 2; ++stream) {
            std::int32_t length = 0;
            // 99 is a marker that the call must overwrite, since the expected flags are 0.
            std::uint32_t flags = 99;
            std::uint16_t kind = 0;
            ASSERT_EQ(AVIGETCHUNKINFO(file, stream, n, &length, &flags, &kind), 1)
                << "stream " << stream << " chunk " << n;
            EXPECT_EQ(length, static_cast<std::int32_t>(parts[stream].size()));
            EXPECT_EQ(flags, 0u);
            EXPECT_EQ(kind, kinds[stream]);
            std::vector<unsigned char> data(static_cast<std::size_t>(length));
            ASSERT_EQ(AVIGETCHUNK(file, stream, n, data.data(), length), 1);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), parts[stream].data.begin()))
                << "stream " << stream << " chunk " << n;
        }
        // The sound functions number streams as the writing side does.
        std::vector<unsigned char> sound(parts[1].size());
        // The ordinal comes before the stream number here, the reverse of AVIGETCHUNK.
        ASSERT_EQ(AVIGETSOUND(file, static_cast<std::uint16_t>(n), 2, kWb, sound.data(),
                              static_cast<std::int32_t>(sound.size())),
                  AVI_WRITE_OK);
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), parts[1].data.begin()));
    }
    // Ordinals run from 0 to 4, so kFrames is the first one past the end.
    EXPECT_EQ(AVIGETCHUNKINFO(file, 0, kFrames, nullptr, nullptr, nullptr), 0);
    AVICLOSE(file);
}

TEST_P(WriteReadBack, UpdatesAreReadBackThroughTheSameRecord) {
    AVIFILEREC* file = Open(MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    AVIStreamHeader fixed{};
    std::memcpy(&fixed.fccType, "auds", 4);
    fixed.dwLength = 12345;
    ASSERT_EQ(AVIUPDATESTREAMHEADER(file, 2, &fixed, sizeof fixed), AVI_WRITE_OK);
    const unsigned char tag[2] = {0xFE, 0xFF}; // the format's first field
    ASSERT_EQ(AVIUPDATESTREAMFORMAT(file, 2, tag, 2), AVI_WRITE_OK);
    // 103 bytes is exactly the size of SoundData(2), 101 + 2, so the chunk is replaced without
    // changing its length; seed 250 differs from the original 102.
    const Bytes sound = Pattern(103, 250);
    ASSERT_EQ(AVIUPDATESOUND(file, 2, 2, kWb, sound.bytes(), 103), AVI_WRITE_OK);

    AVIStreamHeader header{};
    std::int32_t headerSize = 0, formatSize = 0, extraSize = 0;
    // Nothing is closed or reopened after the updates, so these reads must see them through the
    // same handle.
    ASSERT_EQ(AVIGETSTREAMHEADER(file, 1, &header, &headerSize, &formatSize, &extraSize),
              AVI_READ_OK);
    EXPECT_EQ(header.dwLength, 12345u);
    unsigned char format[2] = {};
    // Asks for just the 2 updated bytes of the 18-byte format.
    ASSERT_EQ(AVIGETSTREAMFORMAT(file, 1, format, 2), AVI_READ_OK);
    EXPECT_EQ(format[0], 0xFE);
    EXPECT_EQ(format[1], 0xFF);
    std::vector<unsigned char> data(103);
    ASSERT_EQ(AVIGETCHUNK(file, 1, 2, data.data(), 103), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), sound.data.begin()));
    AVICLOSE(file);
}

class WriteReadBackIds : public WrittenFileTest {};

// Streams 1 to 10 write "00" to "09", which the reading side finds as 0 to 9;
// an eleventh stream writes "0:", which only the sound functions reach.
TEST_F(WriteReadBackIds, AnEleventhStreamIsReachedOnlyByExactId) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(AddStream(file, "vids", 0), i + 1);
    const Bytes data = Pattern(6, 40);
    const std::uint16_t dc = AVI_KIND('d', 'c');
    // Both streams get identical bytes, so the lookups below tell them apart by id alone. Stream
    // 11 has index 10, and the character 10 places after '0' is ':'.
    ASSERT_EQ(AVIWRITETOSTREAM(file, 10, dc, data.bytes(), 6), AVI_WRITE_OK);
    ASSERT_EQ(AVIWRITETOSTREAM(file, 11, dc, data.bytes(), 6), AVI_WRITE_OK);
    AVICLOSE(file);

    MainAVIHeader header{};
    file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AVIGETCHUNKINFO(file, 9, 0, nullptr, nullptr, nullptr), 1); // "09"
    // A second chunk here would mean that the one from stream 11 had been counted under "09".
    EXPECT_EQ(AVIGETCHUNKINFO(file, 9, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(AVIGETCHUNKINFO(file, 10, 0, nullptr, nullptr, nullptr), 0); // "10": none
    unsigned char got[6] = {};
    ASSERT_EQ(AVIGETSOUND(file, 0, 11, dc, got, 6), AVI_WRITE_OK); // "0:dc"
    EXPECT_EQ(std::memcmp(got, data.bytes(), 6), 0);
    AVICLOSE(file);
}

// Bool() supplies false and true, so each WriteReadBack test runs once per layout, with the suffix
// Plain or Records in its name.
INSTANTIATE_TEST_SUITE_P(PlainAndInterleaved, WriteReadBack, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Records" : "Plain";
                         });

} // namespace

} // namespace zebavi::test
