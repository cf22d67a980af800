// Stream descriptions: AVIGETSTREAMHEADER, AVIGETSTREAMFORMAT, AVIGETSTREAMDATA.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/avi_builder.h"

namespace zebavi::test {

namespace {

constexpr std::int32_t kUntouched = -7; // what an output holds when it was not written

struct HeaderResult {
    std::int32_t result;
    std::int32_t headerSize = kUntouched;
    std::int32_t formatSize = kUntouched;
    std::int32_t extraSize = kUntouched;
    std::vector<std::uint8_t> header = std::vector<std::uint8_t>(48, 0xEE);
};

HeaderResult GetHeader(AVIFILEREC* file, std::uint16_t stream) {
    HeaderResult r;
    r.result = AVIGETSTREAMHEADER(file, stream, r.header.data(), &r.headerSize, &r.formatSize,
                                  &r.extraSize);
    return r;
}

// Reads exactly count bytes into a buffer of exactly that size.
std::pair<std::int32_t, std::vector<std::uint8_t>>
GetFormat(AVIFILEREC* file, std::uint16_t stream, std::int32_t count, bool extra = false) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
    const std::int32_t r = extra ? AVIGETSTREAMDATA(file, stream, buffer.data(), count)
                                 : AVIGETSTREAMFORMAT(file, stream, buffer.data(), count);
    return {r, buffer};
}

class StreamInfo : public ::testing::Test {
  protected:
    AVIFILEREC* Open(const AviLayout& layout) {
        opened_ = std::make_unique<OpenedAvi>(dir_.File("streams.avi"), BuildAvi(layout));
        return opened_->get();
    }
    AVIFILEREC* OpenBytes(const Bytes& bytes) {
        opened_ = std::make_unique<OpenedAvi>(dir_.File("streams.avi"), bytes);
        return opened_->get();
    }
    TempDir dir_;
    std::unique_ptr<OpenedAvi> opened_;
};

// Two streams, JUNK between the stream lists and between strh and strf; the
// first has a 56-byte strh and a strd, the second a 40-byte strh and no strd.
TEST_F(StreamInfo, ReadsHeadersFormatsAndExtraDataOfEachStream) {
    const Bytes strh0 = Pattern(56, 1);
    const Bytes strf0 = Pattern(40, 100);
    const Bytes strd0 = Pattern(10, 200);
    const Bytes strh1 = Pattern(40, 50);
    const Bytes strf1 = Pattern(18, 150);
    AviLayout layout;
    layout.header = {
        List("strl", {Chunk("strh", strh0), Chunk("JUNK", Pattern(6)), Chunk("strf", strf0),
                      Chunk("strd", strd0)}),
        Chunk("JUNK", Pattern(13)),
        List("strl", {Chunk("strh", strh1), Chunk("strf", strf1)}),
    };
    layout.movie = {{"00dc", Pattern(8)}};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);

    HeaderResult s0 = GetHeader(file, 0);
    ASSERT_EQ(s0.result, AVI_READ_OK);
    EXPECT_EQ(s0.headerSize, 48); // not 56
    EXPECT_EQ(s0.formatSize, 40);
    EXPECT_EQ(s0.extraSize, 10);
    EXPECT_EQ(s0.header, std::vector<std::uint8_t>(strh0.data.begin(), strh0.data.begin() + 48));

    HeaderResult s1 = GetHeader(file, 1);
    ASSERT_EQ(s1.result, AVI_READ_OK);
    EXPECT_EQ(s1.headerSize, 40); // whatever the output held before
    EXPECT_EQ(s1.formatSize, 18);
    EXPECT_EQ(s1.extraSize, 0);
    EXPECT_TRUE(std::equal(strh1.data.begin(), strh1.data.end(), s1.header.begin()));
    EXPECT_EQ(s1.header[40], 0xEE); // nothing past the header's size

    EXPECT_EQ(GetFormat(file, 0, 40), std::make_pair(AVI_READ_OK, strf0.data));
    EXPECT_EQ(GetFormat(file, 1, 18), std::make_pair(AVI_READ_OK, strf1.data));
    EXPECT_EQ(GetFormat(file, 0, 10, true), std::make_pair(AVI_READ_OK, strd0.data));
    EXPECT_EQ(GetFormat(file, 1, 1, true).first, AVI_READ_NOTFOUND);

    // The record's list records now describe hdrl and the last stream list chosen.
    EXPECT_EQ(file->ckList.fccType, avi::FOURCC_hdrl);
    EXPECT_EQ(file->ckList.dwDataOffset, 20u);
    EXPECT_EQ(file->ckStreamList.fccType, avi::FOURCC_strl);

    for (std::uint16_t missing : {2, 3, 65535}) {
        HeaderResult r = GetHeader(file, missing);
        EXPECT_EQ(r.result, AVI_READ_NOTFOUND) << "stream " << missing;
        EXPECT_EQ(r.headerSize, kUntouched);
        EXPECT_EQ(r.formatSize, kUntouched);
        EXPECT_EQ(r.extraSize, kUntouched);
        EXPECT_EQ(GetFormat(file, missing, 4).first, AVI_READ_NOTFOUND);
        EXPECT_EQ(GetFormat(file, missing, 4, true).first, AVI_READ_NOTFOUND);
    }
}

TEST_F(StreamInfo, EmptyStreamHeaderReadsNothing) {
    AviLayout layout;
    layout.header = {StreamList(Bytes{}, Pattern(4))};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);
    HeaderResult r = GetHeader(file, 0);
    EXPECT_EQ(r.result, AVI_READ_OK);
    EXPECT_EQ(r.headerSize, 0);
    EXPECT_EQ(r.formatSize, 4);
    EXPECT_EQ(r.header, std::vector<std::uint8_t>(48, 0xEE));
}

// strh, strf and strd are searched in that order by AVIGETSTREAMHEADER, each
// from the start of the stream list by AVIGETSTREAMFORMAT and AVIGETSTREAMDATA.
TEST_F(StreamInfo, ChunkOrderInsideTheStreamList) {
    const Bytes strh = Pattern(56);
    const Bytes strf = Pattern(12, 30);
    const Bytes strd = Pattern(6, 60);
    AviLayout layout;
    layout.header = {
        List("strl", {Chunk("strf", strf), Chunk("strh", strh)}),                      // 0
        List("strl", {Chunk("strh", strh), Chunk("strd", strd), Chunk("strf", strf)}), // 1
    };
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);

    HeaderResult r0 = GetHeader(file, 0);
    EXPECT_EQ(r0.result, AVI_READ_NOTFOUND); // no strf after strh
    EXPECT_EQ(r0.headerSize, 48);            // written before the search for strf
    EXPECT_EQ(r0.formatSize, kUntouched);
    EXPECT_EQ(r0.extraSize, kUntouched);
    EXPECT_EQ(GetFormat(file, 0, 12), std::make_pair(AVI_READ_OK, strf.data));

    HeaderResult r1 = GetHeader(file, 1);
    EXPECT_EQ(r1.result, AVI_READ_OK);
    EXPECT_EQ(r1.formatSize, 12);
    EXPECT_EQ(r1.extraSize, 0); // strd stands before strf
    EXPECT_EQ(GetFormat(file, 1, 6, true), std::make_pair(AVI_READ_OK, strd.data));
}

// The chunk's size does not limit the read: a larger count reads on into the
// bytes after the chunk; a count that the file cannot give is a short read.
TEST_F(StreamInfo, FormatCountIsTheHostsNotTheChunks) {
    const Bytes strf = Pattern(6, 10);
    AviLayout layout;
    layout.header = {List(
        "strl", {Chunk("strh", Pattern(56)), Chunk("strf", strf), Chunk("JUNK", Pattern(2, 90))})};
    const Bytes bytes = BuildAvi(layout);
    AVIFILEREC* file = OpenBytes(bytes);
    ASSERT_NE(file, nullptr);

    auto [result, read] = GetFormat(file, 0, 6 + 10);
    EXPECT_EQ(result, AVI_READ_OK);
    const Bytes expected = Bytes(strf).Append(Bytes{'J', 'U', 'N', 'K', 2, 0, 0, 0, 90, 91});
    EXPECT_EQ(read, expected.data);

    EXPECT_EQ(GetFormat(file, 0, 0).first, AVI_READ_OK);
    EXPECT_EQ(AVIGETSTREAMFORMAT(file, 0, nullptr, 0), AVI_READ_OK);
    EXPECT_EQ(AVIGETSTREAMFORMAT(file, 0, read.data(), -1), AVI_READ_SHORT);
    // More than the rest of the file.
    const auto tooMany = static_cast<std::int32_t>(bytes.size());
    EXPECT_EQ(GetFormat(file, 0, tooMany).first, AVI_READ_SHORT);
    EXPECT_EQ(GetFormat(file, 0, tooMany, true).first, AVI_READ_NOTFOUND);
}

// Damaged stream lists: results of the failure table, outputs only as it says.
TEST_F(StreamInfo, DamagedStreamLists) {
    AviLayout layout;
    layout.header = {
        List("strl", {Chunk("strf", Pattern(4))}),  // 0: no strh
        List("strl", {Chunk("strh", Pattern(56))}), // 1: no strf
        List("strl", {}),                           // 2: empty
        Chunk("strl", Pattern(8)),                  // not a list: not a stream
        List("strx", {Chunk("strh", Pattern(56))}), // another list type: not a stream
        StreamList(Pattern(56), Pattern(4)),        // 3
    };
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);

    HeaderResult r0 = GetHeader(file, 0);
    EXPECT_EQ(r0.result, AVI_READ_NOTFOUND);
    EXPECT_EQ(r0.headerSize, kUntouched);
    EXPECT_EQ(r0.header, std::vector<std::uint8_t>(48, 0xEE));
    EXPECT_EQ(GetFormat(file, 0, 4).first, AVI_READ_OK);

    HeaderResult r1 = GetHeader(file, 1);
    EXPECT_EQ(r1.result, AVI_READ_NOTFOUND);
    EXPECT_EQ(r1.headerSize, 48);
    EXPECT_EQ(r1.formatSize, kUntouched);
    EXPECT_EQ(GetFormat(file, 1, 4).first, AVI_READ_NOTFOUND);

    EXPECT_EQ(GetHeader(file, 2).result, AVI_READ_NOTFOUND);
    EXPECT_EQ(GetHeader(file, 3).result, AVI_READ_OK);
    EXPECT_EQ(GetHeader(file, 4).result, AVI_READ_NOTFOUND);
}

// A file cut short inside its last stream list. AVIOPEN needs a movie list
// after avih: here it stands inside hdrl, before the stream list, so that the
// file still opens when the stream list is cut.
TEST_F(StreamInfo, StreamListCutShortByTheEndOfTheFile) {
    const Bytes strl = StreamList(Pattern(56), Pattern(40));
    const Bytes whole =
        Riff("AVI ",
             {List("hdrl", {Chunk("avih", MainHeader()), List("movi", {Chunk("00dc", Pattern(4))}),
                            Chunk("idx1", IndexEntry("00dc", 0, 4, 4)), strl})});
    // RIFF 12, hdrl 12, avih 64, movi 24, idx1 24: the stream list starts at 136.
    const std::size_t strh = 136 + 12, strf = strh + 8 + 56;
    ASSERT_EQ(whole.FourCCAt(strh), "strh");
    ASSERT_EQ(whole.FourCCAt(strf), "strf");

    struct Case {
        std::size_t cutAt;
        std::int32_t header, headerSize, formatSize, format;
    };
    const Case cases[] = {
        {136 + 6, AVI_READ_NOTFOUND, kUntouched, kUntouched, AVI_READ_NOTFOUND},  // strl header
        {strh + 4, AVI_READ_NOTFOUND, kUntouched, kUntouched, AVI_READ_NOTFOUND}, // strh header
        {strh + 8 + 20, AVI_READ_NOTFOUND, 48, kUntouched, AVI_READ_NOTFOUND},    // strh data
        {strf + 8 + 10, AVI_READ_OK, 48, 40, AVI_READ_SHORT},                     // strf data
        {whole.size(), AVI_READ_OK, 48, 40, AVI_READ_OK},                         // not cut
    };
    for (const Case& c : cases) {
        Bytes cut;
        cut.data.assign(whole.data.begin(), whole.data.begin() + static_cast<long>(c.cutAt));
        OpenedAvi opened(dir_.File("cut.avi"), cut);
        ASSERT_TRUE(opened) << "cut at " << c.cutAt;
        HeaderResult r = GetHeader(opened.get(), 0);
        EXPECT_EQ(r.result, c.header) << "cut at " << c.cutAt;
        EXPECT_EQ(r.headerSize, c.headerSize) << "cut at " << c.cutAt;
        EXPECT_EQ(r.formatSize, c.formatSize) << "cut at " << c.cutAt;
        EXPECT_EQ(GetFormat(opened.get(), 0, 40).first, c.format) << "cut at " << c.cutAt;
    }
}

// On a file that is being written the two list records hold its open lists:
// the stream-description functions refuse and leave them alone.
TEST_F(StreamInfo, RefusesAFileBeingWritten) {
    for (std::uint32_t access : {MMIO_WRITE, 3u}) {
        MainAVIHeader header{};
        AVIFILEREC* file =
            AVIOPEN(dir_.File("new.avi").c_str(), access | MMIO_CREATE, &header, sizeof header);
        ASSERT_NE(file, nullptr);
        const MMCKINFO list = file->ckList, streamList = file->ckStreamList;
        const std::int32_t position = mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
        EXPECT_EQ(GetHeader(file, 0).result, AVI_READ_NOTFOUND);
        EXPECT_EQ(GetFormat(file, 0, 4).first, AVI_READ_NOTFOUND);
        EXPECT_EQ(GetFormat(file, 0, 4, true).first, AVI_READ_NOTFOUND);
        EXPECT_EQ(std::memcmp(&list, &file->ckList, sizeof list), 0);
        EXPECT_EQ(std::memcmp(&streamList, &file->ckStreamList, sizeof streamList), 0);
        EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), position);
        AVICLOSE(file);
    }
}

// MMIO_READWRITE takes the reading path, so its streams are read.
TEST_F(StreamInfo, ReadsAFileOpenedForReadAndWrite) {
    AviLayout layout;
    layout.header = {StreamList(Pattern(56), Pattern(4))};
    OpenedAvi opened(dir_.File("rw.avi"), BuildAvi(layout), MMIO_READWRITE);
    ASSERT_TRUE(opened);
    EXPECT_EQ(GetHeader(opened.get(), 0).result, AVI_READ_OK);
}

} // namespace

} // namespace zebavi::test
