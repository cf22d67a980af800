// Display chunks: AVIGETDISPCHUNKINFO and AVIGETDISPCHUNK.
#include <gtest/gtest.h>

#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/avi_builder.h"

namespace zebavi::test {

namespace {

using ByteVector = std::vector<std::uint8_t>;

constexpr std::int32_t kUntouched = -7;

struct Info {
    std::int32_t result;
    std::int32_t size = kUntouched;
    ByteVector type = ByteVector(4, 0xEE);
};

Info GetInfo(AVIFILEREC* file, std::uint16_t n) {
    Info info;
    info.result = AVIGETDISPCHUNKINFO(file, n, &info.size, info.type.data());
    return info;
}

std::pair<std::int32_t, ByteVector> GetData(AVIFILEREC* file, std::uint16_t n, std::int32_t count) {
    ByteVector buffer(static_cast<std::size_t>(count > 0 ? count : 0), 0xEE);
    const std::int32_t r = AVIGETDISPCHUNK(file, n, buffer.data(), count);
    return {r, buffer};
}

// A display chunk's data: the 32-bit type, then the display data.
Bytes Display(std::uint32_t type, const Bytes& data) {
    return Chunk("DISP", Bytes().U32(type).Append(data));
}

class DisplayChunks : public ::testing::Test {
  protected:
    AVIFILEREC* Open(const AviLayout& layout) { return OpenBytes(BuildAvi(layout)); }
    AVIFILEREC* OpenBytes(const Bytes& bytes) {
        bytes_ = bytes;
        opened_ = std::make_unique<OpenedAvi>(dir_.File("disp.avi"), bytes);
        return opened_->get();
    }
    TempDir dir_;
    Bytes bytes_;
    std::unique_ptr<OpenedAvi> opened_;
};

TEST_F(DisplayChunks, NoneInTheFile) {
    AviLayout layout;
    layout.movie = {{"00dc", Pattern(4)}};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);
    Info info = GetInfo(file, 0);
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.size, kUntouched);
    EXPECT_EQ(GetData(file, 0, 0).first, 0);
}

// Only direct children of the form count: one inside hdrl is not seen; one
// before and one after the movie list are 0 and 1; odd data is passed with
// its fill byte.
TEST_F(DisplayChunks, TopLevelDisplayChunksInFileOrder) {
    AviLayout layout;
    layout.header = {Display(99, Pattern(6, 99))};
    layout.between = {Chunk("JUNK", Pattern(10)), Display(8, Pattern(5, 1))};
    layout.movie = {{"00dc", Pattern(4)}, {"DISP", Pattern(8, 77)}}; // inside movi: not seen
    layout.after = {Chunk("JUNK", Pattern(3)), Display(1, Bytes{}),
                    Display(0x01020304, Pattern(7, 40))};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);

    struct Case {
        std::uint16_t n;
        std::int32_t size;
        ByteVector type, data;
    };
    const Case cases[] = {
        {0, 5, {8, 0, 0, 0}, Pattern(5, 1).data},
        {1, 0, {1, 0, 0, 0}, {}},
        {2, 7, {4, 3, 2, 1}, Pattern(7, 40).data},
    };
    for (const Case& c : cases) {
        Info info = GetInfo(file, c.n);
        EXPECT_EQ(info.result, 1) << "n " << c.n;
        EXPECT_EQ(info.size, c.size) << "n " << c.n;
        EXPECT_EQ(info.type, c.type) << "n " << c.n;
        EXPECT_EQ(GetData(file, c.n, c.size), std::make_pair(1, c.data)) << "n " << c.n;
    }
    EXPECT_EQ(GetInfo(file, 3).result, 0);
    EXPECT_EQ(GetData(file, 3, 0).first, 0);
    EXPECT_EQ(GetInfo(file, 65535).result, 0);
}

TEST_F(DisplayChunks, FilePositionAfterEachCall) {
    AviLayout layout;
    layout.between = {Display(8, Pattern(10))};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);
    // RIFF 12, hdrl 12 + avih 64: the display chunk at 88, its data at 96.
    ASSERT_EQ(bytes_.FourCCAt(88), "DISP");
    EXPECT_EQ(GetInfo(file, 0).result, 1);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 96 + 4);
    EXPECT_EQ(GetData(file, 0, 3).first, 1);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 96 + 4 + 3);
}

// The count is the host's: more than the display data reads on into the file.
TEST_F(DisplayChunks, CountBeyondTheDisplayData) {
    AviLayout layout;
    layout.between = {Display(8, Pattern(3, 1)), Display(9, Pattern(2, 50))};
    AVIFILEREC* file = Open(layout);
    ASSERT_NE(file, nullptr);
    const ByteVector expected = {1, 2, 3, 0, 'D', 'I', 'S', 'P', 6, 0, 0, 0, 9, 0};
    EXPECT_EQ(GetData(file, 0, 14), std::make_pair(1, expected));
    EXPECT_EQ(GetData(file, 0, -1).first, 0);
    const auto tooMany = static_cast<std::int32_t>(bytes_.size());
    auto [result, read] = GetData(file, 0, tooMany);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read[0], 1); // what could be read is there
}

// A display chunk too small for its type is not found, so no negative size
// reaches the host; the numbering of the chunks after it is unchanged.
TEST_F(DisplayChunks, ChunkSmallerThanItsTypeIsNotFound) {
    for (std::uint32_t size : {0u, 1u, 2u, 3u}) {
        AviLayout layout;
        layout.between = {Chunk("DISP", Pattern(size, 1)), Display(5, Pattern(2))};
        AVIFILEREC* file = Open(layout);
        ASSERT_NE(file, nullptr);
        Info info = GetInfo(file, 0);
        EXPECT_EQ(info.result, 0) << "size " << size;
        EXPECT_EQ(info.size, kUntouched) << "size " << size;
        EXPECT_EQ(info.type, ByteVector(4, 0xEE)) << "size " << size;
        EXPECT_EQ(GetData(file, 0, 0).first, 0) << "size " << size;
        EXPECT_EQ(GetInfo(file, 1).size, 2) << "size " << size;
    }
}

// A size beyond what a host's count can say is not found either.
TEST_F(DisplayChunks, DataSizePastTheLargestCountIsNotFound) {
    for (std::uint32_t declared : {0x80000003u, 0x80000004u, 0xFFFFFFFFu}) {
        const Bytes head =
            Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}), List("movi", {})});
        Bytes bytes = head;
        bytes.Append(ChunkDeclared("DISP", declared, Bytes().U32(8).Append(Pattern(8))));
        for (int i = 0; i < 4; ++i) // the form claims as much as it can
            bytes.data[4 + i] = 0xFF;
        AVIFILEREC* file = OpenBytes(bytes);
        ASSERT_NE(file, nullptr);
        Info info = GetInfo(file, 0);
        EXPECT_EQ(info.result, declared == 0x80000003u ? 1 : 0) << "size " << declared;
        EXPECT_EQ(info.size, declared == 0x80000003u ? 0x7FFFFFFF : kUntouched);
    }
}

// A display chunk at the end of a truncated file. The movie list comes
// first, so that the file still opens.
TEST_F(DisplayChunks, DisplayChunkCutShortByTheEndOfTheFile) {
    const Bytes head =
        Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}), List("movi", {})});
    struct Case {
        Bytes tail;
        std::int32_t info, size, data;
    };
    const Case cases[] = {
        {Bytes{'D', 'I', 'S'}, 0, kUntouched, 0},                                 // header cut
        {ChunkDeclared("DISP", 20, Bytes{}), 0, kUntouched, 0},                   // no data at all
        {ChunkDeclared("DISP", 20, Bytes{8, 0}), 0, kUntouched, 0},               // type cut
        {ChunkDeclared("DISP", 20, Bytes().U32(8).Append(Pattern(5))), 1, 16, 0}, // data cut
    };
    for (const Case& c : cases) {
        Bytes bytes = head;
        bytes.Append(c.tail);
        // The form claims the whole display chunk: 8 bytes of header, 20 of data.
        const std::uint32_t formSize = static_cast<std::uint32_t>(head.size()) - 8 + 28;
        for (int i = 0; i < 4; ++i)
            bytes.data[4 + i] = static_cast<std::uint8_t>(formSize >> (8 * i));
        AVIFILEREC* file = OpenBytes(bytes);
        ASSERT_NE(file, nullptr);
        Info info = GetInfo(file, 0);
        EXPECT_EQ(info.result, c.info) << "file of " << bytes.size();
        EXPECT_EQ(info.size, c.size) << "file of " << bytes.size();
        EXPECT_EQ(GetData(file, 0, 16).first, c.data) << "file of " << bytes.size();
        EXPECT_EQ(GetData(file, 0, 5).first, c.info) << "file of " << bytes.size();
    }
}

// Only the first form is seen: a display chunk in a following RIFF "AVIX" is not.
TEST_F(DisplayChunks, SecondFormIsNotSearched) {
    AviLayout layout;
    layout.after = {Display(1, Pattern(2))};
    Bytes bytes = BuildAvi(layout);
    bytes.Append(Riff("AVIX", {Display(2, Pattern(2)), List("movi", {})}));
    AVIFILEREC* file = OpenBytes(bytes);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetInfo(file, 0).type, (ByteVector{1, 0, 0, 0}));
    EXPECT_EQ(GetInfo(file, 1).result, 0);
}

} // namespace

} // namespace zebavi::test
