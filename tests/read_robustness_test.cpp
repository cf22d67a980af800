// Every reading function over damaged files: bytes changed at random, files
// cut at every length. Buffers are exactly as large as the count passed, so
// that the sanitizers catch any write past what was asked; results stay
// within each function's set.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/avi_builder.h"

namespace zebavi::test {

namespace {

// Two streams, the first with five extra bytes; three movie chunks for stream 0 and two for stream
// 1; and a DISP chunk on either side of the movie data. Several lengths are odd, so fill bytes
// come into play as well.
Bytes SampleFile() {
    const Bytes extra = Pattern(5, 7);
    AviLayout layout;
    layout.header = {StreamList(StreamHeader("vids"), Pattern(40), &extra),
                     Chunk("JUNK", Pattern(3)), StreamList(StreamHeader("auds"), Pattern(18))};
    layout.between = {Chunk("DISP", Bytes().U32(8).Append(Pattern(9)))};
    layout.movie = {{"00dc", Pattern(33, 1), AVIIF_KEYFRAME},
                    {"01wb", Pattern(20, 2)},
                    {"00pc", Pattern(8, 3)},
                    {"00dc", Pattern(33, 4)},
                    {"01wb", Pattern(20, 5)}};
    layout.after = {Chunk("DISP", Bytes().U32(1))};
    return BuildAvi(layout);
}

bool OneOf(std::int32_t value, std::initializer_list<std::int32_t> allowed) {
    for (std::int32_t a : allowed)
        if (value == a) return true;
    return false;
}

// Calls every reading function with the sizes the file itself reports.
void ReadEverything(AVIFILEREC* file) {
    // The sample has two streams, so the third turn asks for one it lacks.
    for (std::uint16_t stream = 0; stream < 3; ++stream) {
        // AVIGETSTREAMHEADER is given no buffer size, so these 48 bytes must hold whatever it
        // writes; the headerSize it reports is held to the same limit.
        std::vector<std::uint8_t> header(48);
        std::int32_t headerSize = 0, formatSize = 0, extraSize = 0;
        const std::int32_t r =
            AVIGETSTREAMHEADER(file, stream, header.data(), &headerSize, &formatSize, &extraSize);
        ASSERT_TRUE(OneOf(r, {AVI_READ_OK, AVI_READ_NOTFOUND}));
        if (r == AVI_READ_OK) {
            ASSERT_TRUE(headerSize >= 0 && headerSize <= 48);
            // Both readers are tried with both sizes, so a count may exceed what is there: the
            // sample's first stream has 5 extra bytes, which are also asked for with its format
            // size of 40. Hence AVI_READ_SHORT is allowed.
            for (std::int32_t size : {formatSize, extraSize}) {
                // A damaged size may be huge: read at most what a test can hold.
                const std::int32_t count = size >= 0 && size < (1 << 20) ? size : 16;
                std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
                ASSERT_TRUE(OneOf(AVIGETSTREAMFORMAT(file, stream, buffer.data(), count),
                                  {AVI_READ_OK, AVI_READ_SHORT, AVI_READ_NOTFOUND}));
                ASSERT_TRUE(OneOf(AVIGETSTREAMDATA(file, stream, buffer.data(), count),
                                  {AVI_READ_OK, AVI_READ_SHORT, AVI_READ_NOTFOUND}));
            }
        }
        // The lookup normally ends this loop, after three chunks at most in the sample; the limit
        // of eight bounds the work when damage makes it report more.
        for (std::int32_t n = 0; n < 8; ++n) {
            std::int32_t length = 0;
            std::uint32_t flags = 0;
            std::uint16_t kind = 0;
            if (AVIGETCHUNKINFO(file, stream, n, &length, &flags, &kind) != 1) break;
            const std::int32_t count = length >= 0 && length < (1 << 20) ? length : 16;
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
            ASSERT_TRUE(OneOf(AVIGETCHUNK(file, stream, n, buffer.data(), count),
                              {AVI_READ_OK, AVI_READ_SHORT, AVI_READ_NOTFOUND}));
            // Seeking by zero reports the position without moving it, to check that AVIGETSOUND
            // puts it back. That call counts streams from one and the chunk readers from zero,
            // hence stream + 1.
            const std::int32_t position = mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
            ASSERT_TRUE(OneOf(AVIGETSOUND(file, static_cast<std::uint16_t>(n), stream + 1, kind,
                                          buffer.data(), count),
                              {AVI_WRITE_OK, AVI_WRITE_FAILED}));
            ASSERT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), position);
        }
    }
    for (std::uint16_t n = 0; n < 4; ++n) {
        // Starts negative so that a call answering 1 without setting the size fails the check
        // below.
        std::int32_t size = -1;
        std::vector<std::uint8_t> type(4);
        if (AVIGETDISPCHUNKINFO(file, n, &size, type.data()) != 1) continue;
        ASSERT_GE(size, 0); // no negative size reaches the host
        const std::int32_t count = size < (1 << 20) ? size : 16;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
        ASSERT_TRUE(OneOf(AVIGETDISPCHUNK(file, n, buffer.data(), count), {0, 1}));
    }
}

TEST(ReadRobustness, FilesCutAtEveryLength) {
    const Bytes whole = SampleFile();
    TempDir dir;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        Bytes cut;
        cut.data.assign(whole.data.begin(), whole.data.begin() + static_cast<long>(length));
        OpenedAvi opened(dir.File("cut.avi"), cut);
        // Refusing a cut file is a valid outcome; only those that open are read.
        if (!opened) continue;
        ReadEverything(opened.get());
        // A failed ASSERT returns from ReadEverything alone, so the loop has to look for it and
        // stop, naming the length that failed.
        if (HasFatalFailure()) FAIL() << "cut at " << length;
    }
}

TEST(ReadRobustness, FilesWithBytesChangedAtRandom) {
    const Bytes whole = SampleFile();
    TempDir dir;
    // The fixed seed repeats the same damage from run to run. The distributions may draw
    // differently in another standard library, so a failing round number holds only for the same
    // one.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), changes(1, 6);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = whole;
        for (int c = changes(random); c > 0; --c) {
            // Every third round writes only 0xFF, which easily makes sizes huge or negative: 40
            // stored as 28 00 00 00 becomes 0xFF000028 when its last byte is hit.
            const std::size_t at = position(random);
            // Sizes and ids are what the readers trust: damage them often.
            damaged.data[at] = static_cast<std::uint8_t>(round % 3 == 0 ? 0xFF : byte(random));
        }
        OpenedAvi file(dir.File("damaged.avi"), damaged);
        if (!file) continue;
        ++opened;
        ReadEverything(file.get());
        if (HasFatalFailure()) FAIL() << "round " << round;
    }
    // Without a floor the test would also pass if nearly all files were refused and nothing was
    // read.
    EXPECT_GT(opened, 1000); // most damage leaves a file that opens
}

} // namespace

} // namespace zebavi::test
