// Display chunks: AVIGETDISPCHUNKINFO and AVIGETDISPCHUNK.
#include <gtest/gtest.h>

#include <random>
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
    AVIFILEREC* OpenBytes(const Bytes& bytes) { return OpenBytesFor(bytes, MMIO_READ); }
    AVIFILEREC* OpenBytesFor(const Bytes& bytes, std::uint32_t flags) {
        bytes_ = bytes;
        opened_ = std::make_unique<OpenedAvi>(dir_.File("disp.avi"), bytes, flags);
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

// What one call gives: its result, the size or the bytes read, and the file
// position it leaves.
struct Answer {
    std::int32_t result = 0;
    std::int32_t size = kUntouched;
    ByteVector bytes;
    std::int64_t position = 0;
    bool operator==(const Answer&) const = default;
};

struct Call {
    bool data; // AVIGETDISPCHUNK, else AVIGETDISPCHUNKINFO
    std::uint16_t n;
    std::int32_t count; // of AVIGETDISPCHUNK
};

Answer Ask(AVIFILEREC* file, const Call& call) {
    Answer answer;
    if (call.data) {
        std::tie(answer.result, answer.bytes) = GetData(file, call.n, call.count);
    } else {
        Info info = GetInfo(file, call.n);
        answer.result = info.result;
        answer.size = info.size;
        answer.bytes = info.type;
    }
    answer.position = mmioSeek64(file->hmmioFile, 0, MMIO_SEEK_CUR);
    return answer;
}

// The calls of a host: mostly the next number or the same one again, now and
// then any number, one past the last or the largest.
std::vector<Call> RandomCalls(std::uint32_t seed, std::uint16_t highest, std::size_t count) {
    std::mt19937 draw(seed);
    std::vector<Call> calls;
    std::uint16_t n = 0;
    const std::int32_t counts[] = {0, 1, 3, 4, 9, 12, -1, 40};
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned pick = draw() % 10;
        if (pick < 4)
            n = static_cast<std::uint16_t>(n + 1);
        else if (pick < 6)
            ; // the same number again
        else if (pick < 9)
            n = static_cast<std::uint16_t>(draw() % (highest + 3u));
        else
            n = draw() % 2 ? 65535 : static_cast<std::uint16_t>(highest + 1);
        calls.push_back({draw() % 2 == 0, n, counts[draw() % std::size(counts)]});
    }
    return calls;
}

// Layouts whose walks skip, stop and count without finding, each with the
// highest number worth asking for.
std::vector<std::pair<Bytes, std::uint16_t>> WalkLayouts() {
    std::vector<std::pair<Bytes, std::uint16_t>> layouts;
    {
        // Odd and empty data, chunks too small for their type, lists and
        // JUNK between, display chunks inside lists that do not count.
        AviLayout layout;
        layout.header = {Display(99, Pattern(6, 99))};
        layout.between = {Chunk("JUNK", Pattern(3)), Display(1, Pattern(5, 1)),
                          Chunk("DISP", Pattern(2)), Display(2, Bytes{})};
        layout.movie = {{"00dc", Pattern(4)}, {"DISP", Pattern(8, 77)}};
        for (std::uint8_t i = 0; i < 40; ++i) {
            layout.after.push_back(i % 7 == 3 ? Chunk("DISP", Pattern(i % 4, i))
                                              : Display(i, Pattern(i % 9, i)));
            if (i % 5 == 0) layout.after.push_back(Chunk("JUNK", Pattern(i % 3 + 1)));
            if (i % 11 == 0) layout.after.push_back(List("INFO", {Display(200, Pattern(2))}));
        }
        layouts.emplace_back(BuildAvi(layout), 50);
    }
    {
        // Display chunks in a later form, and after the first form, are not seen.
        AviLayout layout;
        layout.between = {Display(1, Pattern(3))};
        layout.after = {Display(2, Pattern(4)), Display(3, Pattern(1))};
        Bytes bytes = BuildAvi(layout);
        bytes.Append(Display(4, Pattern(2)));
        bytes.Append(Riff("AVIX", {Display(5, Pattern(2)), List("movi", {})}));
        layouts.emplace_back(bytes, 5);
    }
    {
        // The last display chunk is cut short by the end of the file; its
        // header and type are whole.
        AviLayout layout;
        layout.after = {Display(1, Pattern(2)), Display(2, Pattern(3))};
        Bytes bytes = BuildAvi(layout);
        bytes.Append(ChunkDeclared("DISP", 20, Bytes().U32(3).Append(Pattern(5))));
        const auto formSize = static_cast<std::uint32_t>(bytes.size() - 8 + 11);
        for (int i = 0; i < 4; ++i)
            bytes.data[4 + i] = static_cast<std::uint8_t>(formSize >> (8 * i));
        layouts.emplace_back(bytes, 4);
    }
    {
        // A display chunk whose end lies past what the chunk services reach:
        // its ascent fails, and the search goes on from its data, which holds
        // display chunks of its own.
        Bytes bytes = Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader())}), List("movi", {})});
        const Bytes inner = Bytes()
                                .Append(Display(7, Pattern(3)))
                                .Append(Chunk("JUNK", Pattern(2)))
                                .Append(Display(8, Pattern(4)))
                                .Append(Chunk("DISP", Pattern(1)));
        bytes.Append(ChunkDeclared("DISP", 0x90000000u, inner));
        for (int i = 0; i < 4; ++i)
            bytes.data[4 + i] = 0xFF;
        layouts.emplace_back(bytes, 5);
    }
    {
        AviLayout layout;
        layout.movie = {{"00dc", Pattern(4)}};
        layouts.emplace_back(BuildAvi(layout), 2);
    }
    return layouts;
}

// The record goes on from where its last walk stood; each answer, and the
// position it leaves, must be those of a walk from the first chunk, which a
// record of its own gives.
TEST_F(DisplayChunks, GoingOnFromTheLastChunkFoundAnswersAsAWalkFromTheFirst) {
    const auto layouts = WalkLayouts();
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        const auto& [bytes, highest] = layouts[l];
        const std::string path = dir_.File("walk" + std::to_string(l) + ".avi");
        const OpenedAvi kept(path, bytes);
        ASSERT_TRUE(kept) << "layout " << l;
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            // Every number in order first, as a host lists them.
            std::vector<Call> calls;
            for (std::uint16_t n = 0; n <= highest; ++n)
                calls.insert(calls.end(), {{false, n, 0}, {true, n, 4}});
            const std::vector<Call> random = RandomCalls(seed, highest, 150);
            calls.insert(calls.end(), random.begin(), random.end());
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const Answer going = Ask(kept.get(), calls[i]);
                MainAVIHeader main{};
                AVIFILEREC* fresh = AVIOPEN(path.c_str(), MMIO_READ, &main, sizeof main);
                ASSERT_NE(fresh, nullptr);
                const Answer walked = Ask(fresh, calls[i]);
                AVICLOSE(fresh);
                ASSERT_EQ(going, walked) << "layout " << l << ", seed " << seed << ", call " << i
                                         << ": n " << calls[i].n << (calls[i].data ? " data" : "");
            }
        }
    }
}

// A write through the record may change the chunks the walk went over: here
// a sound chunk that an idx1 entry finds inside a JUNK chunk reaches over the
// top-level chunks after it, and its update turns a display chunk into JUNK.
// The record's next answers are those of a walk over the changed file.
TEST_F(DisplayChunks, AWriteThroughTheRecordIsSeenByTheNextWalk) {
    //   88 LIST movi { 100: "00wb" }, 112 idx1 (2 entries), 152 JUNK {160: "00wb"
    //   of 40 bytes}, 176 DISP 1, 192 DISP 2, 208 DISP 3
    const Bytes sound = Bytes().FourCC("00wb").U32(40).Append(Pattern(8));
    const Bytes bytes = Riff(
        "AVI ",
        {List("hdrl", {Chunk("avih", MainHeader())}), List("movi", {Chunk("00wb", Pattern(4))}),
         Chunk("idx1",
               Bytes().Append(IndexEntry("00wb", 0, 4, 4)).Append(IndexEntry("00wb", 0, 64, 40))),
         Chunk("JUNK", sound), Display(1, Pattern(4)), Display(2, Pattern(4)),
         Display(3, Pattern(4))});
    ASSERT_EQ(bytes.FourCCAt(192), "DISP");
    AVIFILEREC* file = OpenBytesFor(bytes, MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetInfo(file, 1).type, (ByteVector{2, 0, 0, 0}));

    // The sound chunk's 40 bytes from 168: the rest of JUNK and DISP 1 as
    // they are, DISP 2's id made "JUNK", its size and data as they are.
    ByteVector update(bytes.data.begin() + 168, bytes.data.begin() + 208);
    std::copy_n("JUNK", 4, update.begin() + (192 - 168));
    ASSERT_EQ(AVIUPDATESOUND(file, 1, 1, AVI_KIND('w', 'b'), update.data(), 40), AVI_WRITE_OK);
    EXPECT_EQ(GetInfo(file, 1).type, (ByteVector{3, 0, 0, 0}));
    EXPECT_EQ(GetInfo(file, 2).result, 0);
    EXPECT_EQ(GetInfo(file, 0).type, (ByteVector{1, 0, 0, 0}));
}

} // namespace

} // namespace zebavi::test
