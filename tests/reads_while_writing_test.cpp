// A file being written is left alone by the calls that read a file: the
// chunk readers, the sound functions and the display-chunk readers refuse a
// file that AVIOPEN created, and the file closes byte for byte as it would
// have without them. The index lookup of AVIGETCHUNKINFO touches no byte and
// keeps answering.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "support/written_file.h"

namespace zebavi::test {

namespace {

const std::uint16_t kDc = AVI_KIND('d', 'c');
const std::uint16_t kWb = AVI_KIND('w', 'b');

class ReadsWhileWriting : public WrittenFileTest {
  protected:
    // Writes two streams, a plain chunk and a record per frame, with
    // `interrupt` called on the open file after every write; returns the bytes.
    Bytes Write(const std::string& path, const std::function<void(AVIFILEREC*)>& interrupt) {
        MainAVIHeader header{};
        header.dwFlags = AVIF_ISINTERLEAVED;
        // Access bits 3: created, and open for reading as well.
        AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_CREATE | MMIO_WRITE | MMIO_READWRITE, &header,
                                   sizeof header);
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return {};
        EXPECT_EQ(AddStream(file, "vids", 40), 1);
        EXPECT_EQ(AddStream(file, "auds", 18), 2);
        interrupt(file);
        for (int n = 0; n < 40; ++n) {
            const Bytes frame = Pattern(3000 + 700 * n, static_cast<std::uint8_t>(n));
            const Bytes sound = Pattern(333, static_cast<std::uint8_t>(200 - n));
            EXPECT_EQ(AVIWRITETOSTREAM(file, 1, kDc, frame.bytes(),
                                       static_cast<std::int32_t>(frame.size())),
                      AVI_WRITE_OK);
            interrupt(file);
            EXPECT_EQ(AVIWRITERECORD(file, 1, kDc, frame.bytes(),
                                     static_cast<std::int32_t>(frame.size()), 2, kWb, sound.bytes(),
                                     static_cast<std::int32_t>(sound.size())),
                      AVI_WRITE_OK);
            interrupt(file);
        }
        EXPECT_EQ(AVICLOSE(file), 0);
        return ReadFile(path);
    }
};

TEST_F(ReadsWhileWriting, ReadingCallsAreRefusedAndTheFileIsUnchanged) {
    const Bytes plain = Write(dir_.File("plain.avi"), [](AVIFILEREC*) {});
    std::vector<std::uint8_t> buffer(1 << 20);
    const Bytes interrupted = Write(path_, [&](AVIFILEREC* file) {
        EXPECT_EQ(AVIGETCHUNK(file, 0, 0, buffer.data(), 100), 0);
        EXPECT_EQ(AVIGETSOUND(file, 0, 2, kWb, buffer.data(), 10), AVI_WRITE_FAILED);
        EXPECT_EQ(AVIUPDATESOUND(file, 0, 2, kWb, buffer.data(), 10), AVI_WRITE_FAILED);
        std::int32_t size = 0;
        char type[4];
        EXPECT_EQ(AVIGETDISPCHUNKINFO(file, 0, &size, type), 0);
        EXPECT_EQ(AVIGETDISPCHUNK(file, 0, buffer.data(), 4), 0);
        std::int32_t length = 0;
        std::uint32_t flags = 0;
        std::uint16_t kind = 0;
        (void)AVIGETCHUNKINFO(file, 0, 0, &length, &flags, &kind); // the index only
    });
    ASSERT_NE(plain.size(), 0u);
    EXPECT_EQ(interrupted.size(), plain.size());
    EXPECT_TRUE(interrupted.data == plain.data) << "the reading calls changed the written file";
}

TEST_F(ReadsWhileWriting, ChunkInfoAnswersFromTheIndexBeingWritten) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_CREATE | MMIO_WRITE, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    const Bytes frame = Pattern(77, 5);
    ASSERT_EQ(AVIWRITETOSTREAM(file, 1, kDc, frame.bytes(), 77), AVI_WRITE_OK);
    std::int32_t length = 0;
    std::uint32_t flags = 9;
    std::uint16_t kind = 0;
    EXPECT_EQ(AVIGETCHUNKINFO(file, 0, 0, &length, &flags, &kind), 1);
    EXPECT_EQ(length, 77);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(kind, kDc);
    EXPECT_EQ(AVICLOSE(file), 0);
}

} // namespace

} // namespace zebavi::test
