// zebavi repair on the smallest file that shows each fault an attack found
// ("repair must never make a file worse, and must always leave a file that
// opens, or say it could not"), each built byte by byte. Every file repaired
// must open, give all the library read from the damaged one, end on an even
// offset with a form size that matches it, and be left byte for byte by a
// second repair. The command's refusal of a FIFO, a device or a folder is in
// tool_faults_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include <zebavi40.h>

#include "movies/repair_file.h"
#include "support/library_reading.h"
#include "support/riff_builder.h"
#include "support/sparse_bytes.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

using test::Bytes;

Bytes MainHeaderChunk() {
    return Chunk("avih", MainHeader(AVIF_HASINDEX, 1, 1));
}

Bytes StreamListChunk() {
    return List("strl", {Chunk("strh", StreamHeader("vids", "DIB ")), Chunk("strf", Pattern(40))});
}

Bytes HeaderList() {
    return List("hdrl", {MainHeaderChunk(), StreamListChunk()});
}

// A list or form as writing left it: a size that need not match what follows.
Bytes Declared(const char* id, std::uint32_t size, const char* type,
               std::initializer_list<Bytes> children) {
    Bytes b;
    b.FourCC(id).U32(size).FourCC(type);
    for (const Bytes& child : children)
        b.Append(child);
    return b;
}

Bytes Index(std::initializer_list<Bytes> entries) {
    Bytes data;
    for (const Bytes& entry : entries)
        data.Append(entry);
    return Chunk("idx1", data);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& part : parts)
        b.Append(part);
    return b;
}

void SetU32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        b.data.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t kMovieList = 12 + 200; // where the movie list follows HeaderList()

struct Outcome {
    bool repaired = false;
    std::string error;
    tool::RepairPlan plan;
    Bytes bytes;
    LibraryReading before, after;
};

class RepairFault : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(HeaderList().size(), 200u); }

    // Repairs the bytes in-process and checks what every repaired file owes.
    Outcome Repair(const Bytes& damaged) {
        Outcome out;
        WriteFile(input_, damaged);
        out.before = ReadThroughLibrary(input_);
        try {
            out.plan = tool::RepairFile(input_, output_);
        } catch (const tool::ToolError& e) {
            out.error = e.what();
            EXPECT_FALSE(Exists(output_)) << "a refused repair wrote its output";
            return out;
        }
        out.repaired = true;
        out.bytes = ReadFile(output_);
        out.after = ReadThroughLibrary(output_);
        EXPECT_TRUE(out.after.opened);
        if (out.before.opened) {
            EXPECT_EQ(MissingPiece(out.before, out.after), "");
        }
        EXPECT_EQ(out.bytes.size() % 2, 0u);
        // Each form's size reaches the next form (or JUNK between them), the
        // last one's the end.
        std::size_t at = 0;
        while (at <= out.bytes.size() && out.bytes.size() - at >= 8 &&
               (out.bytes.FourCCAt(at) == "RIFF" || (at > 0 && out.bytes.FourCCAt(at) == "JUNK")))
            at += 8 + out.bytes.U32At(at + 4);
        EXPECT_EQ(at, out.bytes.size());
        const tool::RepairPlan again = tool::RepairFile(output_, again_);
        EXPECT_TRUE(again.changes.empty()) << "a second repair: " << again.changes.front();
        EXPECT_EQ(ReadFile(again_).data, out.bytes.data);
        return out;
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    TempDir dir_;
    std::string input_ = dir_.File("damaged.avi");
    std::string output_ = dir_.File("repaired.avi");
    std::string again_ = dir_.File("again.avi");
};

// The index went after bytes that follow a finished form, and the
// form was stretched over them; or it began at an odd offset.
TEST_F(RepairFault, IndexFollowsAFinishedFormNotTheBytesAfterIt) {
    const Bytes movie = List("movi", {Chunk("00db", Pattern(10))});
    const Outcome out = Repair(Concat({Riff("AVI ", {HeaderList(), movie}), Bytes::Text("xyz")}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.bytes.data,
              Riff("AVI ", {HeaderList(), movie, Index({IndexEntry("00db", 0, 4, 10)})}).data);
}

TEST_F(RepairFault, LaterFormsStayWhereTheyAreAndNoIndexMovesThem) {
    const Bytes later = Riff("AVIX", {List("movi", {Chunk("00db", Pattern(8))})});
    const Bytes file =
        Concat({Riff("AVI ", {HeaderList(), List("movi", {Chunk("00db", Pattern(10))})}), later});
    WriteFile(input_, file);
    const tool::RepairPlan plan = tool::RepairFile(input_, output_);
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_EQ(ReadFile(output_).data, file.data);
}

TEST_F(RepairFault, IndexAfterAnOddFormBeginsOnAnEvenOffset) {
    // The movie list's size, and the form's, leave out the fill byte of the
    // last chunk, and the file ends there.
    const Bytes chunk = ChunkDeclared("00db", 5, Pattern(5));
    const Bytes movie = Declared("LIST", 4 + 13, "movi", {chunk});
    const Outcome out = Repair(Riff("AVI ", {HeaderList(), movie}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(
        out.bytes.data,
        Riff("AVI ", {HeaderList(), movie, Bytes{0}, Index({IndexEntry("00db", 0, 4, 5)})}).data);
}

// The last RIFF "AVIX" form as a writer that stopped leaves it, its size
// and its movie list's 0xFFFFFFFF or past the end of the file: both are
// settled at the last whole chunk. In a later form repair keeps whole
// chunks after zeros in the movie list, dropping nothing it need not.
TEST_F(RepairFault, OpenLastFormIsSettledAtItsLastWholeChunk) {
    const Bytes first = Riff("AVI ", {HeaderList(), List("movi", {Chunk("00db", Pattern(10))}),
                                      Index({IndexEntry("00db", 0, 4, 10)})});
    const auto open = [](std::initializer_list<Bytes> chunks) {
        return Declared("RIFF", 0xFFFFFFFF, "AVIX", {Declared("LIST", 0xFFFFFFFF, "movi", chunks)});
    };
    const auto settled = [](std::initializer_list<Bytes> chunks) {
        return Riff("AVIX", {List("movi", chunks)});
    };
    const Bytes a = Chunk("00db", Pattern(12, 1)), b = Chunk("00db", Pattern(6, 2));
    const Bytes cut = ChunkDeclared("00db", 100, Pattern(10, 3));
    const struct {
        const char* name;
        Bytes left, repaired; // the bytes after the first form
    } cases[] = {
        {"cut inside a chunk", open({a, cut}), settled({a})},
        {"an odd last chunk without its fill byte", open({a, ChunkDeclared("00db", 5, Pattern(5))}),
         settled({a, Chunk("00db", Pattern(5))})},
        {"zeros to the end of the file", open({a, Bytes::Zeros(24)}), settled({a})},
        {"zeros with a chunk after them", open({a, Bytes::Zeros(8), b}),
         settled({a, Bytes::Zeros(8), b})},
        {"a header cut short", open({a, Bytes::Text("00db\x05")}), settled({a})},
        {"sizes past the end of the file",
         Declared("RIFF", 1000, "AVIX", {Declared("LIST", 990, "movi", {a, cut})}), settled({a})},
        {"cut inside its movie list's header",
         Concat({Declared("RIFF", 0xFFFFFFFF, "AVIX", {}), Bytes::Text("LIST\xff\xff")}),
         Riff("AVIX", {})},
        {"after a finished form", Concat({settled({b}), open({a, cut})}),
         Concat({settled({b}), settled({a})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Repair(Concat({first, c.left}));
        ASSERT_TRUE(out.repaired) << out.error;
        EXPECT_EQ(out.bytes.data, Concat({first, c.repaired}).data);
    }
}

// JUNK between two forms belongs to neither: a finished file that has it is
// left as it is (the second form's size was stretched over the JUNK), and
// one whose last form is open has only that form settled. With 4 GiB of
// JUNK there (a sparse file, planned in memory), which the library passes
// over, the plan is the same (it said the form "would pass 4 GiB").
TEST_F(RepairFault, JunkBetweenFormsBelongsToNeither) {
    const Bytes first = Riff("AVI ", {HeaderList(), List("movi", {Chunk("00db", Pattern(10))}),
                                      Index({IndexEntry("00db", 0, 4, 10)})});
    const Bytes a = Chunk("00db", Pattern(12, 1)), b = Chunk("00db", Pattern(6, 2));
    const Bytes finished = Riff("AVIX", {List("movi", {b})});
    const Bytes junk = Chunk("JUNK", Bytes::Zeros(1000));
    const Bytes file = Concat({first, finished, junk, Riff("AVIX", {List("movi", {a})})});
    WriteFile(input_, file);
    const tool::RepairPlan plan = tool::RepairFile(input_, output_);
    EXPECT_TRUE(plan.changes.empty()) << plan.changes.front();
    EXPECT_EQ(ReadFile(output_).data, file.data);

    const Bytes open = Declared(
        "RIFF", 0xFFFFFFFF, "AVIX",
        {Declared("LIST", 0xFFFFFFFF, "movi", {a, ChunkDeclared("00db", 100, Pattern(4))})});
    const Outcome out = Repair(Concat({first, finished, junk, open}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.bytes.data,
              Concat({first, finished, junk, Riff("AVIX", {List("movi", {a})})}).data);

    SparseBytes sparse;
    sparse.Append(Concat({first, finished}));
    sparse.Append(Bytes().FourCC("JUNK").U32(0xFFFFFFF0u));
    sparse.Skip(0xFFFFFFF0u);
    const std::uint64_t openAt = sparse.size();
    sparse.Append(open);
    struct SparseInput final : tool::ByteSource {
        const SparseBytes& bytes;
        explicit SparseInput(const SparseBytes& b) : bytes(b) {}
        std::uint64_t Size() const override { return bytes.size(); }
        void Read(std::uint64_t at, std::uint8_t* out, std::size_t count) const override {
            bytes.Read(at, out, count);
        }
    };
    const tool::RepairPlan big = tool::PlanRepair(SparseInput(sparse));
    EXPECT_TRUE(big.keepsLaterForms);
    ASSERT_EQ(big.patches.size(), 2u);
    EXPECT_EQ(big.patches[0].offset, openAt + 4);
    EXPECT_EQ(big.patches[0].value, 4 + 12 + a.size());
    EXPECT_EQ(big.patches[1].offset, openAt + 16);
}

// The library visits the later forms from the end a form's size gives: a
// movie list whose size runs past it, or a walk that stops short of it (an
// idx1 of 0 bytes, whose entries follow), left the later forms out of the
// repaired file, or inside the form before them. The forms stay as they are.
TEST_F(RepairFault, LaterFormsBeginWhereTheSizeOfTheFormBeforeEnds) {
    const Bytes movie = List("movi", {Chunk("00db", Pattern(10))});
    const Bytes later = Riff("AVIX", {List("movi", {Chunk("00db", Pattern(8, 5))})});
    const Bytes last = Riff("AVIX", {List("movi", {Chunk("00db", Pattern(6, 9))})});
    const Bytes entry = IndexEntry("00db", 0, 4, 10);
    Bytes intoLater = Concat({Riff("AVI ", {HeaderList(), movie, Index({entry})}), later});
    SetU32(intoLater, kMovieList + 4, intoLater.U32At(kMovieList + 4) + 24);
    Bytes intoLast = Concat({Riff("AVI ", {HeaderList(), movie, Index({entry})}), later, last});
    const std::size_t laterMovie = 12 + 200 + movie.size() + 24 + 12;
    SetU32(intoLast, laterMovie + 4, intoLast.U32At(laterMovie + 4) + 2);
    const struct {
        const char* name;
        Bytes file;
        Bytes lastChunk; // the data of the last chunk the library reads
    } cases[] = {
        {"the first movie list runs into the later form", intoLater, Pattern(8, 5)},
        {"an idx1 of 0 bytes, its entries after it",
         Concat({Riff("AVI ", {HeaderList(), movie, ChunkDeclared("idx1", 0, entry)}), later}),
         Pattern(8, 5)},
        {"a later movie list runs into the last form", intoLast, Pattern(6, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Repair(c.file);
        ASSERT_TRUE(out.repaired) << out.error;
        EXPECT_TRUE(out.plan.changes.empty()) << out.plan.changes.front();
        EXPECT_EQ(out.bytes.data, c.file.data);
        const std::vector<std::string>& read = out.before.lanes.at("stream 0 chunks");
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.back().substr(2),
                  std::string(c.lastChunk.data.begin(), c.lastChunk.data.end()));
    }
}

// A size of a list inside a record that was left out lay past the
// kept bytes ("write error: Success").
TEST_F(RepairFault, RecordLeftOutLeavesNoSizeToSetBehindIt) {
    const Bytes record =
        Declared("LIST", 1000, "rec ", {Declared("LIST", 50, "abcd", {Pattern(10)})});
    const Bytes first = Chunk("00db", Pattern(4));
    const Outcome out = Repair(
        Declared("RIFF", 0, "AVI ", {HeaderList(), Declared("LIST", 0, "movi", {first, record})}));
    ASSERT_TRUE(out.repaired) << out.error;
    for (const tool::SizePatch& patch : out.plan.patches)
        EXPECT_LE(patch.offset + 4, out.plan.keep);
    EXPECT_EQ(out.plan.entries, 1u); // the record is left out
}

// A form size short of its chunks was taken as settled, dropping
// chunks the library reads past it; bytes dropped inside a finished form
// left its size running past the end of the file.
TEST_F(RepairFault, FormSizeShortOfItsChunksIsStretchedOverThem) {
    const Bytes whole =
        Riff("AVI ", {HeaderList(),
                      List("movi", {Chunk("00db", Pattern(10)), Chunk("00db", Pattern(12, 3))}),
                      Index({IndexEntry("00db", 0, 4, 10), IndexEntry("00db", 0, 22, 12)})});
    Bytes damaged = whole;
    SetU32(damaged, 4, kMovieList + 12 + 4 - 8); // the form ends inside the movie list
    const Outcome out = Repair(damaged);
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.before.lanes.at("stream 0 chunks").size(), 2u);
    EXPECT_EQ(out.bytes.data, whole.data);
}

TEST_F(RepairFault, FormSizeFollowsBytesDroppedInsideAFinishedForm) {
    const Bytes kept = Concat({HeaderList(), List("movi", {Chunk("00db", Pattern(10))}),
                               Index({IndexEntry("00db", 0, 4, 10)})});
    const Bytes cut = ChunkDeclared("JUNK", 100, Pattern(10)); // after the index, cut short
    const Outcome out = Repair(Riff("AVI ", {kept, cut}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.bytes.data, Riff("AVI ", {kept}).data);
}

// A last odd chunk whose data is whole but whose fill byte is
// missing was dropped, though the library reads it.
TEST_F(RepairFault, LastOddChunkWithoutItsFillByteIsKept) {
    const Bytes chunk = ChunkDeclared("00db", 5, Pattern(5));
    const Outcome out =
        Repair(Declared("RIFF", 0, "AVI ", {HeaderList(), Declared("LIST", 0, "movi", {chunk})}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.bytes.data, Riff("AVI ", {HeaderList(), List("movi", {Chunk("00db", Pattern(5))}),
                                            Index({IndexEntry("00db", 0, 4, 5)})})
                                  .data);
    EXPECT_EQ(out.after.lanes.at("stream 0 chunks").size(), 1u);
}

// A file cut before its movie list got an empty movie list but no
// index, which only a second repair added.
TEST_F(RepairFault, FileCutBeforeItsMovieListIsFinishedByOneRepair) {
    const Bytes stream = Declared("LIST", 0, "strl", {Chunk("strh", StreamHeader("vids"))});
    const Outcome out = Repair(
        Declared("RIFF", 0, "AVI ", {Declared("LIST", 0, "hdrl", {MainHeaderChunk(), stream})}));
    ASSERT_TRUE(out.repaired) << out.error;
    // The main header's frame count lowered to the none the file holds.
    const Bytes settled = List("hdrl", {Chunk("avih", MainHeader(AVIF_HASINDEX, 0, 1)),
                                        List("strl", {Chunk("strh", StreamHeader("vids"))})});
    EXPECT_EQ(out.bytes.data, Riff("AVI ", {settled, List("movi", {}), Index({})}).data);
}

// A finished header list was passed as one chunk, where the
// library's search for the movie list walks its chunks: after damage inside
// it the result did not open, and repair said it had succeeded.
TEST_F(RepairFault, DamageInsideAFinishedHeaderListIsRefused) {
    Bytes damaged = Riff("AVI ", {HeaderList(), List("movi", {Chunk("00db", Pattern(10))}),
                                  Index({IndexEntry("00db", 0, 4, 10)})});
    const std::size_t stream = 12 + 12 + 64;
    SetU32(damaged, stream + 4, damaged.U32At(stream + 4) + 2); // runs 2 bytes into the movie list
    const Outcome out = Repair(damaged);
    EXPECT_FALSE(out.repaired);
    EXPECT_NE(out.error.find("damaged at offset 214, after LIST hdrl at 12"), std::string::npos)
        << out.error;
}

TEST_F(RepairFault, HeaderListSizeShortOfItsChunksIsStretched) {
    const Bytes whole = Riff("AVI ", {HeaderList(), List("movi", {Chunk("00db", Pattern(10))}),
                                      Index({IndexEntry("00db", 0, 4, 10)})});
    Bytes damaged = whole;
    SetU32(damaged, 16, 200 - 8 - 8); // the stream list runs 8 bytes past it
    const Outcome out = Repair(damaged);
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_TRUE(out.before.opened);
    EXPECT_EQ(out.bytes.data, whole.data);
}

TEST_F(RepairFault, ResultThatWouldNotOpenIsRefused) {
    // A whole main header of 4 bytes: the library reads 56, which the
    // repaired file does not hold.
    const Outcome out = Repair(
        Declared("RIFF", 0, "AVI ", {Declared("LIST", 0, "hdrl", {Chunk("avih", Pattern(4))})}));
    EXPECT_FALSE(out.repaired);
    EXPECT_NE(out.error.find("would not open"), std::string::npos) << out.error;
}

// The movie walk stopped at an id with a byte outside 0x20-0x7E,
// so a finished file without idx1 lost every chunk after it. The library's
// rebuild counts every header inside the list; so does repair. Zeros after
// the last chunk of a list that writing left open are still no chunks.
TEST_F(RepairFault, FinishedFileWithoutIndexKeepsChunksAfterAnUnprintableId) {
    const Bytes movie = List("movi", {Chunk("00db", Pattern(10)), Chunk("\x01\x02zz", Pattern(4)),
                                      Chunk("00db", Pattern(6, 9))});
    const Outcome out = Repair(Riff("AVI ", {HeaderList(), movie}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.plan.entries, 3u);
    EXPECT_EQ(out.after.lanes.at("stream 0 chunks").size(), 2u);
}

TEST_F(RepairFault, ZerosAfterTheLastChunkOfAnOpenMovieListAreNoChunks) {
    const Bytes chunk = Chunk("00db", Pattern(10));
    const Outcome out = Repair(Declared(
        "RIFF", 0, "AVI ", {HeaderList(), Declared("LIST", 0, "movi", {chunk, Bytes::Zeros(24)})}));
    ASSERT_TRUE(out.repaired) << out.error;
    EXPECT_EQ(out.bytes.data, Riff("AVI ", {HeaderList(), List("movi", {chunk}),
                                            Index({IndexEntry("00db", 0, 4, 10)})})
                                  .data);
}

} // namespace

} // namespace zebavi::test
