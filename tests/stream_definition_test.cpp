// AVICREATESTREAM and AVIWRITESTREAMFORMAT: stream lists inside hdrl, their
// sizes, the results in each write state.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

// Writes small AVI files through the library and checks both the open record and the bytes left on
// disk. A file goes from the header state to the stream-list state with its first stream, where
// formats may be added, and on to the movie state with its first frame. Refused calls are checked
// by their result, and also by an unmoved file position, an unchanged state or identical file
// bytes. Byte offsets rest on a 56-byte main header: RIFF 12, hdrl list 12 and avih 64 put the
// first stream list at 88.
class StreamDefinition : public WrittenFileTest {};

TEST_F(StreamDefinition, StreamListsFollowAvihAndAreNumberedFromOne) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AddStream(file, "vids", 40), 1);
    // dwDataOffset points past the list's id and size, 8 bytes each time, so a list starting at 88
    // gives 96.
    EXPECT_EQ(file->ckStreamList.dwDataOffset, 88u + 8); // begun right after avih
    EXPECT_EQ(AddStream(file, "auds", 17), 2);
    // A format size of 0 adds the stream without a strf chunk.
    EXPECT_EQ(AddStream(file, "txts", 0), 3);
    EXPECT_EQ(file->wState, avi::AVISTATE_STREAMLIST);
    EXPECT_EQ(file->wStreamCount, 3);
    // The third list is still open here, so its size and that of hdrl can be checked in the file
    // after the close.
    AVICLOSE(file);

    const Bytes bytes = ReadFile(path_);
    // First list: "strl", strh (8 + 56), strf (8 + 40).
    EXPECT_EQ(bytes.FourCCAt(88), "LIST");
    // A list's size counts its 4-byte type but not its own id and size: 4 + 64 + 48 = 116.
    EXPECT_EQ(bytes.U32At(92), 4u + 64 + 48);
    EXPECT_EQ(bytes.FourCCAt(96), "strl");
    EXPECT_EQ(bytes.FourCCAt(100), "strh");
    EXPECT_EQ(bytes.U32At(104), 56u);
    EXPECT_EQ(bytes.FourCCAt(108), "vids"); // the host's header unchanged
    EXPECT_EQ(bytes.FourCCAt(164), "strf");
    EXPECT_EQ(bytes.U32At(168), 40u);
    // Second: an odd format is followed by one zero byte inside the list.
    const std::size_t second = 88 + 8 + 116;
    // The fill byte counts in the list's size, 94, while strf itself keeps the odd size 17.
    EXPECT_EQ(bytes.U32At(second + 4), 4u + 64 + 8 + 17 + 1);
    EXPECT_EQ(bytes.FourCCAt(second + 76), "strf");
    EXPECT_EQ(bytes.U32At(second + 80), 17u);
    EXPECT_EQ(bytes.data.at(second + 84 + 17), 0);
    // Third: strh only; the library writes no strd.
    const std::size_t third = second + 8 + 94;
    EXPECT_EQ(bytes.FourCCAt(third + 8), "strl");
    EXPECT_EQ(bytes.U32At(third + 4), 4u + 64);
    // hdrl holds avih and the three lists, and is then closed.
    EXPECT_EQ(bytes.U32At(16), third + 8 + 68 - 20);
}

TEST_F(StreamDefinition, OddMainHeaderPutsTheFirstListAfterItsFillByte) {
    unsigned char header[55] = {};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_WRITE | MMIO_CREATE, header, 55);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AddStream(file, "vids", 0), 1);
    // 24 bytes of list headers, 8 of chunk header, 55 of data and 1 of fill again make 88.
    EXPECT_EQ(file->ckStreamList.dwDataOffset - 8, 32u + 56);
    AVICLOSE(file);
}

TEST_F(StreamDefinition, TwoFormatsMakeTwoStrfChunksInCallOrder) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 0), 1);
    const unsigned char one[1] = {0xAA};
    const unsigned char four[4] = {1, 2, 3, 4};
    EXPECT_EQ(AVIWRITESTREAMFORMAT(file, one, 1), AVI_WRITE_OK);
    EXPECT_EQ(AVIWRITESTREAMFORMAT(file, four, 4), AVI_WRITE_OK);
    AVICLOSE(file);
    const Bytes bytes = ReadFile(path_);
    const std::size_t strf = 88 + 12 + 64;
    EXPECT_EQ(bytes.FourCCAt(strf), "strf");
    EXPECT_EQ(bytes.U32At(strf + 4), 1u);
    EXPECT_EQ(bytes.data.at(strf + 8), 0xAA);
    EXPECT_EQ(bytes.data.at(strf + 9), 0); // fill byte
    EXPECT_EQ(bytes.FourCCAt(strf + 10), "strf");
    EXPECT_EQ(bytes.U32At(strf + 14), 4u);
    // The one-byte format takes 8 + 1 + 1 = 10 bytes and the four-byte one 12, so the list holds
    // 90.
    EXPECT_EQ(bytes.U32At(92), 4u + 64 + 10 + 12);
}

TEST_F(StreamDefinition, CallsInTheWrongStateAreRefusedAndWriteNothing) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    const unsigned char format[8] = {};
    EXPECT_EQ(AVIWRITESTREAMFORMAT(file, format, 8), AVI_WRITE_BADSTATE);
    // Seeking by 0 from the current position reports it without moving; 88 is still the end of
    // avih.
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 88);
    ASSERT_EQ(AddStream(file, "vids", 8), 1);
    const unsigned char frame[4] = {};
    // The first frame ends the stream definitions, so both calls below come too late.
    ASSERT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), frame, 4), AVI_WRITE_OK);
    const std::int32_t position = mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
    const Bytes header = StreamHeader("auds");
    EXPECT_EQ(AVICREATESTREAM(file, header.bytes(), 56), 0);
    EXPECT_EQ(AVIWRITESTREAMFORMAT(file, format, 8), AVI_WRITE_BADSTATE);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), position);
    EXPECT_EQ(file->wStreamCount, 1);
    EXPECT_EQ(file->wState, avi::AVISTATE_MOVIE);
    AVICLOSE(file);
}

TEST_F(StreamDefinition, NegativeSizesAreRefusedBeforeAnythingIsWritten) {
    AVIFILEREC* file = Create();
    ASSERT_NE(file, nullptr);
    const unsigned char bytes[4] = {};
    EXPECT_EQ(AVICREATESTREAM(file, bytes, -1), 0);
    // The state has not advanced, so no stream list was begun and the next stream still gets
    // number 1.
    EXPECT_EQ(file->wState, avi::AVISTATE_HEADER);
    ASSERT_EQ(AddStream(file, "vids", 0), 1);
    const std::int32_t position = mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
    // With a stream list open the state is right, so the negative size gives FAILED instead of
    // BADSTATE.
    EXPECT_EQ(AVIWRITESTREAMFORMAT(file, bytes, -1), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIWRITESTREAMFORMAT(file, bytes, -5), AVI_WRITE_FAILED);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), position);
    AVICLOSE(file);
}

TEST_F(StreamDefinition, AFileOpenedForReadingGetsNoStreamList) {
    AVIFILEREC* created = Create();
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(AddStream(created, "vids", 40), 1);
    AVICLOSE(created);
    const Bytes before = ReadFile(path_);

    for (std::uint32_t access : {MMIO_READ, MMIO_READWRITE}) {
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(path_.c_str(), access, &header, sizeof header);
        ASSERT_NE(file, nullptr) << "access " << access;
        const Bytes strh = StreamHeader("auds");
        EXPECT_EQ(AVICREATESTREAM(file, strh.bytes(), 56), 0) << "access " << access;
        EXPECT_EQ(AVIWRITESTREAMFORMAT(file, strh.bytes(), 16), AVI_WRITE_BADSTATE);
        EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), strh.bytes(), 16),
                  AVI_WRITE_BADSTATE);
        EXPECT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), strh.bytes(), 16, 2,
                                 AVI_KIND('w', 'b'), strh.bytes(), 16),
                  AVI_WRITE_BADSTATE);
        // A newly created file is in this same state yet accepts streams, so the state alone does
        // not tell the two apart.
        EXPECT_EQ(file->wState, avi::AVISTATE_HEADER);
        AVICLOSE(file);
        // Compared after the close, so a size rewritten while closing would show too.
        EXPECT_EQ(ReadFile(path_).data, before.data) << "access " << access;
    }
}

} // namespace

} // namespace zebavi::test
