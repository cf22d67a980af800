// The start of movie data (JUNK fill, movi list, first chunk on a 2048-byte
// boundary), data chunks, records with their declared size and alignment,
// the index entries, and files closed without movie data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "avi/index.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

// hdrl ends at 88 + 12 + 64 + 8 + f for one stream with a 56-byte header and
// a format of f bytes (f even).
constexpr std::uint32_t kOneStreamHeaders = 88 + 12 + 64 + 8;

// Offsets checked here follow one scheme: with short headers the movi LIST header sits at 2036,
// its type at 2044 and the first chunk at 2048. Index offsets count from the type, so a chunk at
// 2048 has offset 4.
class MovieData : public WrittenFileTest {
  protected:
    // A closed file with one stream whose hdrl ends at `headerEnd` and one
    // 10-byte chunk.
    Bytes OneChunkFile(std::uint32_t headerEnd) {
        // EXPECT is used rather than ASSERT because a failed ASSERT returns without a value, which
        // does not compile in a function that returns Bytes.
        AVIFILEREC* file = Create();
        EXPECT_NE(file, nullptr);
        // The format size is whatever is left after the fixed headers: 1200 - 172 gives a format
        // of 1028 bytes. The subtraction is unsigned, so headerEnd must be at least 172, and it
        // must be even to keep f even.
        EXPECT_EQ(AddStream(file, "vids", headerEnd - kOneStreamHeaders), 1);
        const Bytes frame = Pattern(10);
        EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), frame.bytes(), 10), AVI_WRITE_OK);
        AVICLOSE(file);
        return ReadFile(path_);
    }
};

// moviHeader is the smallest position that leaves 8 bytes for the JUNK header after headerEnd and
// is 12 short of a multiple of 2048. For 2028 that is 2036 exactly; 2030 + 8 is already past it,
// so 4084 is next.
struct HeaderEndCase {
    std::uint32_t headerEnd;  // P, the end of hdrl
    std::uint32_t moviHeader; // where the movi list header goes
};

TEST_F(MovieData, JunkFillPutsTheFirstMovieChunkOnA2048ByteBoundary) {
    const HeaderEndCase cases[] = {
        {1200, 2036}, // the layout's own example: JUNK of 828
        {2028, 2036}, // JUNK of size 0
        {2030, 4084}, // headers too long for 2036: the next block, JUNK of 2046
        {4076, 4084}, // and JUNK of 0 again
        {4078, 6132},
    };
    for (const HeaderEndCase& c : cases) {
        const Bytes bytes = OneChunkFile(c.headerEnd);
        const std::uint32_t p = c.headerEnd;
        // The size field at 16 counts from the list type at 20 up to P, hence P - 20.
        EXPECT_EQ(bytes.U32At(16), p - 20) << "hdrl size for P " << p;
        EXPECT_EQ(bytes.FourCCAt(p), "JUNK") << "P " << p;
        EXPECT_EQ(bytes.U32At(p + 4), c.moviHeader - p - 8) << "P " << p;
        // ASSERT stops at the first wrong byte, so a bad fill does not report up to 2046 failures.
        for (std::uint32_t i = p + 8; i < c.moviHeader; ++i)
            ASSERT_EQ(bytes.data.at(i), 0) << "fill byte " << i << " for P " << p;
        EXPECT_EQ(bytes.FourCCAt(c.moviHeader), "LIST") << "P " << p;
        EXPECT_EQ(bytes.FourCCAt(c.moviHeader + 8), "movi") << "P " << p;
        const std::uint32_t first = c.moviHeader + 12;
        EXPECT_EQ(first % 2048, 0u);
        EXPECT_EQ(bytes.FourCCAt(first), "00dc") << "P " << p;
        // The movi list holds its 4-byte type and one chunk of 8 header bytes and 10 data bytes.
        EXPECT_EQ(bytes.U32At(c.moviHeader + 4), 4u + 18) << "P " << p;
        const auto rows = Idx1Rows(bytes, c.moviHeader);
        // The rows are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(rows.size(), 1u) << "P " << p;
        EXPECT_EQ(rows[0].offset, 4u);
        EXPECT_EQ(rows[0].length, 10u);
        EXPECT_EQ(rows[0].flags, 0u);
        EXPECT_EQ(bytes.U32At(4), bytes.size() - 8); // idx1 is the last chunk
        // The chunk takes 18 bytes, then idx1 has an 8-byte header and a single 16-byte entry, and
        // nothing may follow it.
        EXPECT_EQ(first + 18 + 8 + 16, bytes.size());
    }
}

TEST_F(MovieData, TwoPalettizedVideoStreamsPushTheMovieListToTheNextBlock) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    // BITMAPINFOHEADER and a 256-colour table: 1064 bytes a format.
    ASSERT_EQ(AddStream(file, "vids", 40 + 1024), 1);
    // Each stream adds 12 + 64 + 8 + 1064 = 1148 bytes, so two end hdrl at 2384. That is past
    // 2028, the last end that still fits the first block.
    ASSERT_EQ(AddStream(file, "vids", 40 + 1024), 2);
    const Bytes frame = Pattern(16);
    ASSERT_EQ(AVIWRITETOSTREAM(file, 2, AVI_KIND('d', 'b'), frame.bytes(), 16), AVI_WRITE_OK);
    // The field holds the position of the list type, 8 bytes past the LIST header at 4084. In
    // memory the index entry keeps an absolute file position, 4096, while the idx1 row read back
    // below has offset 4.
    EXPECT_EQ(file->dwMoviOffset, 4092u);
    EXPECT_EQ(file->lpIndex[0].dwChunkOffset, 4096u);
    AVICLOSE(file);
    const Bytes bytes = ReadFile(path_);
    const std::uint32_t p = 88 + 2 * (12 + 64 + 8 + 1064);
    EXPECT_EQ(bytes.FourCCAt(p), "JUNK");
    // Here the fill is 4084 - 2384 - 8 = 1692 bytes.
    EXPECT_EQ(bytes.U32At(p + 4), 4084 - p - 8);
    EXPECT_EQ(bytes.FourCCAt(4084), "LIST");
    EXPECT_EQ(bytes.FourCCAt(4096), "01db");
    const auto rows = Idx1Rows(bytes, 4084);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].offset, 4u);
}

TEST_F(MovieData, JunkCoversZerosEvenOverAnOldFilesBytes) {
    Bytes old;
    // 0xFF in every old byte makes a fill that was skipped over instead of written show up. The
    // 8192 bytes cover both ranges checked below, which end at 4096.
    old.data.assign(8192, 0xFF);
    WriteFile(path_, old);
    MainAVIHeader header{};
    header.dwFlags = AVIF_ISINTERLEAVED;
    // Opened for writing without MMIO_CREATE, so the old contents are not truncated first.
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_WRITE, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    file->fAlignRecords = 1;
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    // 92 bytes leave most of the 2048-byte block to be filled, so the record needs a JUNK chunk of
    // its own.
    const Bytes part = Pattern(92);
    ASSERT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), part.bytes(), 92, 0, 0, nullptr, 0),
              AVI_WRITE_OK);
    AVICLOSE(file);
    const Bytes bytes = ReadFile(path_);
    const std::uint32_t p = kOneStreamHeaders + 40;
    for (std::uint32_t i = p + 8; i < 2036; ++i)
        ASSERT_EQ(bytes.data.at(i), 0) << "header fill byte " << i;
    // The record starts at 2048 with a 12-byte list header, then a chunk of 8 + 92 bytes, which
    // puts its JUNK at 2160.
    const std::uint32_t junk = 2048 + 12 + 100;
    EXPECT_EQ(bytes.FourCCAt(junk), "JUNK");
    for (std::uint32_t i = junk + 8; i < 4096; ++i)
        ASSERT_EQ(bytes.data.at(i), 0) << "record fill byte " << i;
}

TEST_F(MovieData, DataChunkIdsSizesAndFillBytes) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    // Eleven streams are needed to take the stream digit in a chunk id past 9. With empty formats
    // hdrl ends at 88 + 11 * 84 = 1012, so movie data still starts at 2048.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(AddStream(file, "vids", 0), i + 1);
    const Bytes data = Pattern(1001, 7);
    EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), 4), AVI_WRITE_OK);
    EXPECT_EQ(AVIWRITETOSTREAM(file, 2, AVI_KIND('w', 'b'), data.bytes(), 1001), AVI_WRITE_OK);
    EXPECT_EQ(AVIWRITETOSTREAM(file, 11, AVI_KIND('d', 'c'), data.bytes(), 2), AVI_WRITE_OK);
    // An empty write to a stream is accepted and gets a chunk and an index entry of length 0. The
    // negative size that follows is refused and adds no entry, so the count stays at 4.
    EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), nullptr, 0), AVI_WRITE_OK);
    EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), -1), AVI_WRITE_FAILED);
    EXPECT_EQ(file->dwIndexCount, 4u);
    AVICLOSE(file);

    const Bytes bytes = ReadFile(path_);
    EXPECT_EQ(bytes.FourCCAt(2048), "00dc");
    const std::uint32_t wb = 2048 + 12;
    EXPECT_EQ(bytes.FourCCAt(wb), "01wb");
    EXPECT_EQ(bytes.U32At(wb + 4), 1001u);
    EXPECT_EQ(bytes.data.at(wb + 8), 7);
    // Pattern bytes count up from the seed and wrap at 256, so the last one is 1007 mod 256 = 239.
    EXPECT_EQ(bytes.data.at(wb + 8 + 1000), static_cast<std::uint8_t>(7 + 1000));
    EXPECT_EQ(bytes.data.at(wb + 8 + 1001), 0);   // fill byte
    // The id uses the stream number less one, so stream 11 is written as 10, and its low digit is
    // the character ten places after '0', which is ':'. The odd 1001-byte chunk takes 8 + 1001 + 1
    // = 1010 bytes.
    EXPECT_EQ(bytes.FourCCAt(wb + 1010), "0:dc"); // stream 11
    const std::uint32_t empty = wb + 1010 + 10;
    EXPECT_EQ(bytes.FourCCAt(empty), "00dc");
    EXPECT_EQ(bytes.U32At(empty + 4), 0u);
    const auto rows = Idx1Rows(bytes);
    ASSERT_EQ(rows.size(), 4u);
    const std::uint32_t offsets[] = {4, 16, 16 + 1010, 16 + 1020};
    // Lengths are the sizes passed in, without fill: 1001 stays odd although the next offset moves
    // on by 1010.
    const std::uint32_t lengths[] = {4, 1001, 2, 0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].offset, offsets[i]) << "entry " << i;
        EXPECT_EQ(rows[i].length, lengths[i]) << "entry " << i;
        EXPECT_EQ(rows[i].flags, 0u) << "entry " << i;
    }
    EXPECT_EQ(rows[1].id, "01wb");
}

TEST_F(MovieData, RecordsHoldTheirPartsWithTheDeclaredSizeInTheIndex) {
    AVIFILEREC* file = Create(true);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    ASSERT_EQ(AddStream(file, "auds", 16), 2);
    const Bytes video = Pattern(1000);
    const Bytes audio = Pattern(3, 9);
    const auto dc = AVI_KIND('d', 'c');
    const auto wb = AVI_KIND('w', 'b');
    EXPECT_EQ(AVIWRITERECORD(file, 1, dc, video.bytes(), 1000, 2, wb, audio.bytes(), 3),
              AVI_WRITE_OK);
    // A part with no data gets no chunk inside a record, unlike an empty AVIWRITETOSTREAM, so this
    // record holds only the 00dc chunk.
    EXPECT_EQ(AVIWRITERECORD(file, 1, dc, video.bytes(), 8, 2, wb, nullptr, 0), AVI_WRITE_OK);
    EXPECT_EQ(AVIWRITERECORD(file, 1, dc, nullptr, 0, 2, wb, nullptr, 0), AVI_WRITE_OK);
    EXPECT_EQ(AVIWRITETOSTREAM(file, 2, wb, audio.bytes(), 2), AVI_WRITE_OK); // outside records
    AVICLOSE(file);

    const Bytes bytes = ReadFile(path_);
    std::uint32_t at = 2048;
    EXPECT_EQ(bytes.FourCCAt(at), "LIST");
    // 4 bytes of type, 1008 for the video chunk and 12 for the audio chunk, whose 3 bytes are
    // filled to 4. The whole record takes 1032 bytes with its 8-byte header.
    EXPECT_EQ(bytes.U32At(at + 4), 1024u);
    EXPECT_EQ(bytes.FourCCAt(at + 8), "rec ");
    EXPECT_EQ(bytes.FourCCAt(at + 12), "00dc");
    EXPECT_EQ(bytes.FourCCAt(at + 12 + 1008), "01wb");
    at += 1032;
    EXPECT_EQ(bytes.U32At(at + 4), 4u + 16);
    at += 12 + 16;
    EXPECT_EQ(bytes.FourCCAt(at), "LIST");
    EXPECT_EQ(bytes.U32At(at + 4), 4u); // an empty record
    at += 12;
    EXPECT_EQ(bytes.FourCCAt(at), "01wb");

    struct Row {
        const char* id;
        std::uint32_t flags, offset, length;
    };
    // A "rec " row gives the list size without its 4-byte type, so 1024 in the file becomes 1020
    // here. Its own row comes before those of its chunks, whose offsets still count from the movi
    // type: 4 + 12 = 16 for the first.
    const Row expected[] = {
        {"rec ", AVIIF_LIST, 4, 1020},      {"00dc", 0, 16, 1000},
        {"01wb", 0, 16 + 1008, 3},          {"rec ", AVIIF_LIST, 4 + 1032, 16},
        {"00dc", 0, 16 + 1032, 8},          {"rec ", AVIIF_LIST, 4 + 1032 + 28, 0},
        {"01wb", 0, 4 + 1032 + 28 + 12, 2},
    };
    const auto rows = Idx1Rows(bytes);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id) << "entry " << i;
        EXPECT_EQ(rows[i].flags, expected[i].flags) << "entry " << i;
        EXPECT_EQ(rows[i].offset, expected[i].offset) << "entry " << i;
        EXPECT_EQ(rows[i].length, expected[i].length) << "entry " << i;
    }
}

TEST_F(MovieData, WithoutTheInterleavedFlagARecordIsPlainChunks) {
    AVIFILEREC* file = Create(false);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    ASSERT_EQ(AddStream(file, "auds", 16), 2);
    const Bytes data = Pattern(6);
    const auto dc = AVI_KIND('d', 'c');
    const auto wb = AVI_KIND('w', 'b');
    EXPECT_EQ(AVIWRITERECORD(file, 1, dc, data.bytes(), 6, 2, wb, data.bytes(), 3), AVI_WRITE_OK);
    // Without a record list to write, two empty parts leave nothing in the file or the index, yet
    // the call succeeds.
    EXPECT_EQ(AVIWRITERECORD(file, 1, dc, nullptr, 0, 2, wb, nullptr, 0), AVI_WRITE_OK);
    EXPECT_EQ(file->dwIndexCount, 2u);
    AVICLOSE(file);
    const Bytes bytes = ReadFile(path_);
    EXPECT_EQ(bytes.FourCCAt(2048), "00dc");
    EXPECT_EQ(bytes.FourCCAt(2048 + 14), "01wb");
    const auto rows = Idx1Rows(bytes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "00dc");
    EXPECT_EQ(rows[1].id, "01wb");
    EXPECT_EQ(rows[1].offset, 4u + 14);
}

TEST_F(MovieData, AlignedRecordsOccupyWholeBlocks) {
    struct Case {
        std::int32_t part;
        std::uint32_t declared; // S, the index length
        std::uint32_t fill;     // J, 0 for no JUNK
        std::uint32_t occupied;
    };
    // A record takes 12 + 8 + part bytes, and JUNK needs 8 more. Part 92 leaves 1936, so J is
    // 1928; part 2028 fills the block exactly. Part 2020 leaves just 8, and the expected result is
    // a fill reaching the end of the next block: 2040 + 8 + 2048 = 4096.
    const Case cases[] = {{92, 2036, 1928, 2048}, {2028, 2036, 0, 2048}, {2020, 4084, 2048, 4096}};
    for (const Case& c : cases) {
        AVIFILEREC* file = Create(true);
        ASSERT_NE(file, nullptr);
        file->fAlignRecords = 1;
        ASSERT_EQ(AddStream(file, "vids", 40), 1);
        const Bytes part = Pattern(static_cast<std::size_t>(c.part));
        // The second record proves that the first one ended on a block boundary. Stream 2 was
        // never added, but its empty part is accepted and gets no chunk.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(
                AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), part.bytes(), c.part, 2, 0, nullptr, 0),
                AVI_WRITE_OK);
        AVICLOSE(file);
        const Bytes bytes = ReadFile(path_);
        for (std::uint32_t record : {2048u, 2048u + c.occupied}) {
            EXPECT_EQ(bytes.FourCCAt(record), "LIST") << "part " << c.part;
            // The list size is the occupied bytes less the 8-byte header, and S is 4 less again:
            // 2048, 2040, 2036. JUNK is counted in both.
            EXPECT_EQ(bytes.U32At(record + 4), c.declared + 4) << "part " << c.part;
            const std::uint32_t after = record + 12 + 8 + static_cast<std::uint32_t>(c.part);
            if (c.fill != 0) {
                EXPECT_EQ(bytes.FourCCAt(after), "JUNK") << "part " << c.part;
                EXPECT_EQ(bytes.U32At(after + 4), c.fill) << "part " << c.part;
                EXPECT_EQ(after + 8 + c.fill, record + c.occupied);
            } else {
                EXPECT_EQ(after, record + c.occupied);
            }
        }
        const auto rows = Idx1Rows(bytes);
        ASSERT_EQ(rows.size(), 4u) << "part " << c.part; // JUNK gets no entry
        EXPECT_EQ(rows[0].length, c.declared);
        EXPECT_EQ(rows[2].offset, 4 + c.occupied);
        EXPECT_EQ(rows[3].id, "00dc");
    }
}

TEST_F(MovieData, NoStreamYetIsTheWrongStateAndChangesNothing) {
    AVIFILEREC* file = Create(true);
    ASSERT_NE(file, nullptr);
    const Bytes data = Pattern(4);
    EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), 4), AVI_WRITE_BADSTATE);
    EXPECT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), data.bytes(), 4, 0, 0, nullptr, 0),
              AVI_WRITE_BADSTATE);
    EXPECT_EQ(file->wState, avi::AVISTATE_HEADER);
    EXPECT_EQ(file->dwIndexCount, 0u);
    // 88 is where the main headers end, so the refused calls wrote neither the JUNK fill nor the
    // movi list.
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 88);
    AVICLOSE(file);
}

TEST_F(MovieData, RecordsThatNoPositionCouldHoldAreRefused) {
    AVIFILEREC* file = Create(true);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 0), 1);
    const Bytes data = Pattern(4);
    // With headers and fill each part would take 0x80000008 bytes, and two of them wrap a 32-bit
    // sum round to 16. The buffer has only 4 bytes, so the refusal must come before any data is
    // read.
    EXPECT_EQ(AVIWRITERECORD(file, 1, 0, data.bytes(), 0x7FFFFFFF, 1, 0, data.bytes(), 0x7FFFFFFF),
              AVI_WRITE_FAILED);
    // The sizes cancel out to 0, so each part has to be checked by itself and not just the sum.
    EXPECT_EQ(AVIWRITERECORD(file, 1, 0, data.bytes(), -4, 1, 0, data.bytes(), 4),
              AVI_WRITE_FAILED);
    EXPECT_EQ(file->dwIndexCount, 0u);
    AVICLOSE(file);
}

// A created file closed without movie data still opens, with an empty index.
TEST_F(MovieData, FilesClosedWithoutMovieDataOpenAgain) {
    // Zero streams is included on purpose: closing must still write the fill, an empty movi list
    // and idx1.
    for (int streams = 0; streams <= 2; ++streams) {
        AVIFILEREC* file = Create();
        ASSERT_NE(file, nullptr);
        for (int i = 0; i < streams; ++i)
            ASSERT_EQ(AddStream(file, "vids", 40), i + 1);
        AVICLOSE(file);
        const Bytes bytes = ReadFile(path_);
        // hdrl ends at 88, 212 or 336, all below 2028, so the offsets that follow are the same for
        // every stream count.
        const std::uint32_t p = 88 + static_cast<std::uint32_t>(streams) * (12 + 64 + 48);
        EXPECT_EQ(bytes.U32At(16), p - 20) << streams << " streams";
        EXPECT_EQ(bytes.FourCCAt(p), "JUNK");
        EXPECT_EQ(bytes.FourCCAt(2036), "LIST");
        EXPECT_EQ(bytes.U32At(2040), 4u); // an empty movie list
        EXPECT_EQ(bytes.FourCCAt(2048), "idx1");
        EXPECT_EQ(bytes.U32At(2052), 0u);
        EXPECT_EQ(bytes.size(), 2056u);
        EXPECT_EQ(bytes.U32At(4), 2048u);

        MainAVIHeader header{};
        AVIFILEREC* again = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
        ASSERT_NE(again, nullptr) << streams << " streams";
        EXPECT_EQ(again->dwIndexCount, 0u);
        // Reading finds the type of the empty list at 2036 + 8, the same kind of position that
        // dwMoviOffset holds while writing.
        EXPECT_EQ(again->dwMoviOffset, 2044u);
        AVICLOSE(again);
    }
}

} // namespace

} // namespace zebavi::test
