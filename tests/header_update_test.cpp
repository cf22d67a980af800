// AVIUPDATEFILEHEADER, AVIUPDATESTREAMHEADER, AVIUPDATESTREAMFORMAT: the
// chunk each one reaches, the count against the chunk's size, the stream
// numbering from 1, the position restored, read-only files.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

// hdrl with avih and two stream lists; the first stream list has a strd
// before its strf, the second no strf at all.
//   24   avih (56)        at 32
//   88   LIST strl #1: strh (56) at 108, strd (6) at 172, strf (40) at 186
//   226  LIST strl #2: strh (56) at 246, no strf
//   302  LIST movi, then idx1
Bytes TwoStreamFile() {
    // Each chunk has 8 bytes of tag and size before its data: strh ends at 164, strd's data starts
    // at 172 and ends at 178, and strf's data starts at 186.
    const Bytes strl1 =
        List("strl", {Chunk("strh", StreamHeader("vids")), Chunk("strd", Bytes::Zeros(6)),
                      Chunk("strf", Pattern(40, 100))});
    const Bytes strl2 = List("strl", {Chunk("strh", StreamHeader("auds"))});
    return Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader()), strl1, strl2}),
                         List("movi", {Chunk("00dc", Pattern(4))}),
                         Chunk("idx1", IndexEntry("00dc", 0, 4, 4))});
}

// Worked out by hand from the layout of TwoStreamFile; a change to a chunk's size or order there
// has to be carried over to these offsets.
constexpr std::size_t kAvihData = 32;
constexpr std::size_t kStrh1Data = 108;
constexpr std::size_t kStrf1Data = 186;
constexpr std::size_t kStrh2Data = 246;

class HeaderUpdate : public WrittenFileTest {
  protected:
    void SetUp() override {
        WrittenFileTest::SetUp();
        original_ = TwoStreamFile();
        WriteFile(path_, original_);
    }
    // Also fills header_ with the main header read from the file, which the last test modifies and
    // writes back.
    AVIFILEREC* Open(std::uint32_t access = MMIO_READWRITE) {
        return AVIOPEN(path_.c_str(), access, &header_, sizeof header_);
    }
    // The file after AVICLOSE, compared with the original but for the bytes
    // [at, at + count) that must hold `with`.
    void ExpectChanged(std::size_t at, const Bytes& with, const char* what) {
        // The whole file is compared, so a stray write elsewhere or a change of length fails too.
        // An empty `with` demands an unchanged file.
        Bytes expected = original_;
        std::copy(with.data.begin(), with.data.end(), expected.data.begin() + at);
        EXPECT_EQ(ReadFile(path_).data, expected.data) << what;
    }

    // The bytes that ExpectChanged and the failure tests compare against; the last test replaces
    // them with a file made by the library.
    Bytes original_;
    MainAVIHeader header_{};
};

TEST_F(HeaderUpdate, EachFunctionOverwritesTheStartOfItsChunk) {
    AVIFILEREC* file = Open();
    ASSERT_NE(file, nullptr);
    const Bytes bytes = Pattern(56, 200);
    EXPECT_EQ(AVIUPDATEFILEHEADER(file, bytes.bytes(), 56), AVI_WRITE_OK);
    // Closed before the comparison, which reads the file by its path.
    AVICLOSE(file);
    ExpectChanged(kAvihData, bytes, "avih, whole");

    struct Case {
        bool format;
        std::uint16_t stream;
        std::int32_t count;
        std::size_t at;
    };
    const Case cases[] = {
        {false, 1, 56, kStrh1Data}, // all 56 bytes, not the 48 a read returns
        {false, 2, 20, kStrh2Data}, // the last stream
        {true, 1, 40, kStrf1Data},  // strf found past strd
        {true, 1, 0, kStrf1Data},   // nothing written
    };
    for (const Case& c : cases) {
        // Every case starts from the original bytes, so that an earlier update cannot hide or
        // spoil a later one.
        WriteFile(path_, original_);
        file = Open();
        ASSERT_NE(file, nullptr);
        const Bytes update = Pattern(static_cast<std::size_t>(c.count), 33);
        const std::int32_t result =
            c.format ? AVIUPDATESTREAMFORMAT(file, c.stream, update.bytes(), c.count)
                     : AVIUPDATESTREAMHEADER(file, c.stream, update.bytes(), c.count);
        EXPECT_EQ(result, AVI_WRITE_OK) << "stream " << c.stream << " count " << c.count;
        AVICLOSE(file);
        ExpectChanged(c.at, update, c.format ? "strf" : "strh");
    }
}

TEST_F(HeaderUpdate, FailuresWriteNothingAndRestoreThePosition) {
    // Longer than the largest count below, 57, so the count has to be refused for the chunk's size
    // and not for want of input.
    const Bytes bytes = Pattern(64);
    struct Case {
        const char* what;
        int function; // 0 avih, 1 strh, 2 strf
        std::uint16_t stream;
        std::int32_t count;
    };
    // The limits are the chunks' own sizes, 56 for avih and strh and 40 for strf, each exceeded by
    // one. The stream field is ignored for avih.
    const Case cases[] = {
        {"avih one byte too many", 0, 0, 57},
        {"negative count", 0, 0, -1},
        {"strh one byte too many", 1, 1, 57},
        {"stream one past the last", 1, 3, 4},
        {"stream 0", 1, 0, 4},
        {"stream 0 format", 2, 0, 4},
        {"stream list without strf", 2, 2, 4},
        {"strf one byte too many", 2, 1, 41},
    };
    for (const Case& c : cases) {
        AVIFILEREC* file = Open();
        ASSERT_NE(file, nullptr);
        // 150 lies in the middle of the first strh's data, not at a chunk boundary, so a walk that
        // did not restore the position would show.
        ASSERT_EQ(mmioSeek(file->hmmioFile, 150, MMIO_SEEK_SET), 150);
        std::int32_t result = 0;
        switch (c.function) {
        case 0:
            result = AVIUPDATEFILEHEADER(file, bytes.bytes(), c.count);
            break;
        case 1:
            result = AVIUPDATESTREAMHEADER(file, c.stream, bytes.bytes(), c.count);
            break;
        default:
            result = AVIUPDATESTREAMFORMAT(file, c.stream, bytes.bytes(), c.count);
            break;
        }
        EXPECT_EQ(result, AVI_WRITE_FAILED) << c.what;
        // Moving by 0 from the current position changes nothing and just returns where the file
        // stands.
        EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 150) << c.what;
        AVICLOSE(file);
        EXPECT_EQ(ReadFile(path_).data, original_.data) << c.what;
    }
}

TEST_F(HeaderUpdate, SuccessRestoresThePositionToo) {
    AVIFILEREC* file = Open();
    ASSERT_NE(file, nullptr);
    // 302 is where LIST movi begins, behind every chunk these updates touch, so they have to go
    // back and then return.
    ASSERT_EQ(mmioSeek(file->hmmioFile, 302, MMIO_SEEK_SET), 302);
    const Bytes bytes = Pattern(8);
    EXPECT_EQ(AVIUPDATESTREAMHEADER(file, 2, bytes.bytes(), 8), AVI_WRITE_OK);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 302);
    EXPECT_EQ(AVIUPDATEFILEHEADER(file, bytes.bytes(), 8), AVI_WRITE_OK);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 302);
    AVICLOSE(file);
}

TEST_F(HeaderUpdate, AFileBeingCreatedWriteOnlyCannotBeWalked) {
    AVIFILEREC* created = Create(false, &path_);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(AddStream(created, "vids", 40), 1);
    // Taken after the stream was added. The failed updates must leave the file here, since
    // AVICLOSE still has to finish it.
    const std::int32_t position = mmioSeek(created->hmmioFile, 0, MMIO_SEEK_CUR);
    const Bytes bytes = Pattern(8);
    EXPECT_EQ(AVIUPDATEFILEHEADER(created, bytes.bytes(), 8), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATESTREAMHEADER(created, 1, bytes.bytes(), 8), AVI_WRITE_FAILED);
    EXPECT_EQ(mmioSeek(created->hmmioFile, 0, MMIO_SEEK_CUR), position);
    AVICLOSE(created);
    MainAVIHeader header{};
    AVIFILEREC* again = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(again, nullptr); // the walk left the file well-formed
    AVICLOSE(again);
}

TEST_F(HeaderUpdate, AReadOnlyFileIsNotChanged) {
    AVIFILEREC* file = Open(MMIO_READ);
    ASSERT_NE(file, nullptr);
    const Bytes bytes = Pattern(8);
    EXPECT_EQ(AVIUPDATEFILEHEADER(file, bytes.bytes(), 8), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATESTREAMHEADER(file, 1, bytes.bytes(), 8), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATESTREAMFORMAT(file, 1, bytes.bytes(), 8), AVI_WRITE_FAILED);
    // The file stands at 0 after opening, and the refused updates leave it there.
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 0);
    AVICLOSE(file);
    EXPECT_EQ(ReadFile(path_).data, original_.data);
}

TEST_F(HeaderUpdate, AFileWrittenByTheLibraryIsUpdatedAfterItIsFinished) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    ASSERT_EQ(AddStream(file, "auds", 16), 2);
    const Bytes frame = Pattern(10);
    ASSERT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), frame.bytes(), 10), AVI_WRITE_OK);
    AVICLOSE(file);
    // Taken once the file is finished, so the comparison at the end shows just what the two
    // updates changed.
    original_ = ReadFile(path_);

    file = Open();
    ASSERT_NE(file, nullptr);
    // A copy of the header as read from the file, so writing it back whole alters the frame count
    // alone.
    MainAVIHeader fixed = header_;
    fixed.dwTotalFrames = 1;
    EXPECT_EQ(AVIUPDATEFILEHEADER(file, &fixed, sizeof fixed), AVI_WRITE_OK);
    const Bytes format = Pattern(16, 77);
    EXPECT_EQ(AVIUPDATESTREAMFORMAT(file, 2, format.bytes(), 16), AVI_WRITE_OK);
    AVICLOSE(file);
    Bytes expected = original_;
    // The count is stored with its low byte first, so setting this one byte to 1 is enough as long
    // as the other three are zero.
    expected.data[32 + 16] = 1; // dwTotalFrames
    // From the end of avih at 88: a list header of 12, strh of 8 + 56, strf of 8 + 40, the second
    // list header, its strh, and strf's own 8 bytes give 296. The next line confirms the sum by
    // finding the tag at 288.
    const std::size_t strf2 = 88 + 12 + 64 + 48 + 12 + 64 + 8;
    ASSERT_EQ(expected.FourCCAt(strf2 - 8), "strf");
    std::copy(format.data.begin(), format.data.end(), expected.data.begin() + strf2);
    EXPECT_EQ(ReadFile(path_).data, expected.data);
}

} // namespace

} // namespace zebavi::test
