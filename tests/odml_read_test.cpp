// Reading OpenDML files: the chunks of the RIFF "AVIX" forms after the
// first, found through the super indexes (indx) and standard indexes (ix##)
// or by walking a form's movie list, numbered after the first form's chunks
// in file order. The files are built byte by byte (support/odml_builder.h).
// However an index is damaged, the reading functions give the chunks that
// the file holds, as a walk of its movie lists finds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "platform/base/global_memory.h"
#include "platform/riff/mmio.h"
#include "support/avi_builder.h"
#include "support/fault_sweep.h"
#include "support/odml_builder.h"
#include "support/read_walk.h"
#include "support/stream_reads.h"

namespace zebavi::test {

namespace {

using ByteVector = std::vector<std::uint8_t>;

// The chunks with one exact id through AVIGETSOUND (streams from 1).
std::vector<ByteVector> ReadSounds(AVIFILEREC* file, std::uint16_t stream, const char* kind,
                                   std::size_t count, std::size_t length) {
    std::vector<ByteVector> sounds;
    for (std::size_t n = 0; n < count; ++n) {
        ByteVector data(length);
        const std::int32_t r =
            AVIGETSOUND(file, static_cast<std::uint16_t>(n), stream, AVI_KIND(kind[0], kind[1]),
                        data.data(), static_cast<std::int32_t>(length));
        sounds.push_back(r == AVI_WRITE_OK ? data : ByteVector{});
    }
    return sounds;
}

class OdmlRead : public ::testing::Test {
  protected:
    AVIFILEREC* Open(const Bytes& bytes) {
        bytes_ = bytes;
        opened_ = std::make_unique<OpenedAvi>(path_, bytes);
        return opened_->get();
    }
    TempDir dir_;
    std::string path_ = dir_.File("odml.avi");
    Bytes bytes_;
    std::unique_ptr<OpenedAvi> opened_;
};

// ix## fields, from the chunk's header: 8 wLongsPerEntry, 11 bIndexType,
// 12 nEntriesInUse, 16 dwChunkId, 20 qwBaseOffset, 32 the entries (8 bytes).
// indx entries begin at 32, 16 bytes each (qwOffset first).
constexpr std::uint64_t kIxCount = 12, kIxChunkId = 16, kIxBase = 20, kIxEntries = 32;

std::uint64_t IxEntry(const OdmlFile& f, int form, int stream, int n) {
    return f.ix[form][stream] + kIxEntries + 8 * n;
}
std::uint64_t IndxEntry(const OdmlFile& f, int stream, int n) {
    return f.indx[stream] + 32 + 16 * n;
}

struct Damage {
    const char* name;
    std::function<void(OdmlLayout&)> layout;
    std::function<void(OdmlFile&)> bytes;
    bool form1FromIndexes; // else walked; so is form 2 unless said
    bool form2FromIndexes;
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

const Damage kDamages[] = {
    {"intact", nullptr, nullptr, true, true},
    {"no idx1: the first form is walked", [](OdmlLayout& l) { l.idx1 = false; }, nullptr, true,
     true},
    {"no super indexes", [](OdmlLayout& l) { l.superIndexes = false; }, nullptr, false, false},
    {"no standard indexes", [](OdmlLayout& l) { l.standardIndexes = false; }, nullptr, false,
     false},
    {"an entry before the movie list", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(IxEntry(f, 1, 1, 0), 0); }, false, true},
    {"an entry past the movie list", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(IxEntry(f, 1, 0, 1) + 4, 0x7FFFFFF0); }, false, true},
    {"the first entry at another stream's chunk", nullptr,
     [](OdmlFile& f) {
         f.bytes.PatchU32(IxEntry(f, 1, 0, 0),
                          static_cast<std::uint32_t>(f.chunks[1][2] + 8 - f.movies[1] - 8));
     },
     false, true},
    {"more entries than the chunk holds", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(f.ix[1][1] + kIxCount, 1000); }, false, true},
    {"a base offset past the file", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU64(f.ix[1][0] + kIxBase, std::uint64_t{1} << 62); }, false,
     true},
    {"a standard index named for another stream", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(f.ix[1][1], MakeFourCC("ix00")); }, false, true},
    {"a standard index of another stream's chunks", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(f.ix[1][1] + kIxChunkId, MakeFourCC("00dc")); }, false,
     true},
    {"an index of indexes in the movie list", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(f.ix[1][0] + 8, 0x00000004); }, false, true},
    {"a standard index running past its form", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(f.ix[2][1] + 4, 0x10000); }, true, false},
    {"a super index naming one standard index twice", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU64(IndxEntry(f, 0, 2), f.ix[1][0]); }, false, false},
    {"a super index entry moved into another form", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU64(IndxEntry(f, 1, 1), f.ix[2][1]); }, false, false},
    {"a super index entry past the file", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU64(IndxEntry(f, 0, 2), std::uint64_t{1} << 40); }, true,
     false},
    {"a super index of another shape", nullptr,
     [](OdmlFile& f) { f.bytes.PatchU32(f.indx[1] + 8, 0x00000002); }, false, false},
};

class OdmlDamage : public OdmlRead, public ::testing::WithParamInterface<Damage> {};

TEST_P(OdmlDamage, EveryChunkReadsInFileOrder) {
    const Damage& damage = GetParam();
    OdmlLayout layout = SmallOdmlLayout();
    if (damage.layout) damage.layout(layout);
    OdmlFile built = BuildOdml(layout);
    if (damage.bytes) damage.bytes(built);
    AVIFILEREC* file = Open(built.bytes.Flat());
    ASSERT_NE(file, nullptr);

    std::vector<std::uint32_t> flags;
    EXPECT_EQ(ReadStream(file, 0, &flags), ExpectedChunks(layout, "00"));
    EXPECT_EQ(ReadStream(file, 1), ExpectedChunks(layout, "01"));
    // A walked form's entries have no flags; a standard index marks key frames.
    ASSERT_EQ(flags.size(), 7u);
    EXPECT_EQ(flags[2], damage.form1FromIndexes ? AVIIF_KEYFRAME : 0u) << "form 1";
    EXPECT_EQ(flags[4], 0u) << "form 1, no key frame";
    EXPECT_EQ(flags[5], damage.form2FromIndexes ? AVIIF_KEYFRAME : 0u) << "form 2";

    // AVIGETSOUND reaches the same chunks by their exact id.
    std::vector<ByteVector> frames, sounds;
    for (const ChunkRead& c : ExpectedChunks(layout, "00"))
        if (c.id == "00dc") frames.push_back(c.data);
    for (const ChunkRead& c : ExpectedChunks(layout, "01"))
        sounds.push_back(c.data);
    EXPECT_EQ(ReadSounds(file, 1, "dc", frames.size(), 16), frames);
    for (std::size_t n = 0; n < sounds.size(); ++n)
        EXPECT_EQ(ReadSounds(file, 2, "wb", n + 1, sounds[n].size()).back(), sounds[n]) << n;
    // No more entries than the file could hold chunks.
    EXPECT_LE(std::uint64_t{file->dwIndexCount} * 8, bytes_.size());
}

INSTANTIATE_TEST_SUITE_P(Indexes, OdmlDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A standard index holds one chunk id for all its entries: a stream whose
// header announces palette changes has the ids of its entries read from the
// file; without that flag a palette change listed under the frames' id
// reads as a chunk that does not match its entry.
TEST_F(OdmlRead, PaletteChangesInTheFramesIndex) {
    const OdmlLayout layout = SmallOdmlLayout();
    OdmlFile built = BuildOdml(layout);
    AVIFILEREC* file = Open(built.bytes.Flat());
    ASSERT_NE(file, nullptr);
    std::uint16_t kind = 0;
    ASSERT_EQ(AVIGETCHUNKINFO(file, 0, 3, nullptr, nullptr, &kind), AVI_READ_OK);
    EXPECT_EQ(KindText(kind), "pc");

    Bytes flat = built.bytes.Flat();
    const std::size_t strh = 12 + 12 + 64 + 12; // RIFF, LIST hdrl, avih, LIST strl
    ASSERT_EQ(flat.FourCCAt(strh), "strh");
    flat.data[strh + 8 + 10] = 0; // dwFlags: AVISF_VIDEO_PALCHANGES (bit 16) cleared
    file = Open(flat);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AVIGETCHUNKINFO(file, 0, 3, nullptr, nullptr, &kind), AVI_READ_OK);
    EXPECT_EQ(KindText(kind), "dc");
    std::uint8_t buffer[8];
    EXPECT_EQ(AVIGETCHUNK(file, 0, 3, buffer, 8), AVI_READ_NOTFOUND);
    EXPECT_EQ(AVIGETCHUNK(file, 0, 4, buffer, 8), AVI_READ_OK);
}

// An entry that passes the checks but names a chunk of another stream (of
// a stream without palette changes only the first entry's chunk is read at
// open): that chunk reads as a mismatch.
TEST_F(OdmlRead, EntryAtAnotherStreamsChunkReadsAsAMismatch) {
    const OdmlLayout layout = SmallOdmlLayout();
    OdmlFile built = BuildOdml(layout);
    // ix01 of form 1, entry 1 (its second sound chunk) at the data of a frame.
    built.bytes.PatchU32(IxEntry(built, 1, 1, 1),
                         static_cast<std::uint32_t>(built.chunks[1][4] - built.movies[1]));
    AVIFILEREC* file = Open(built.bytes.Flat());
    ASSERT_NE(file, nullptr);
    std::vector<ChunkRead> expected = ExpectedChunks(layout, "01");
    expected[3] = {"result 102", {}};
    EXPECT_EQ(ReadStream(file, 1), expected);
    EXPECT_EQ(ReadStream(file, 0), ExpectedChunks(layout, "00"));
}

// A file cut inside its last form, as a writer leaves it when it stops: the
// form runs past the end of the file and its standard indexes are not there;
// its movie list is walked as far as the file goes.
TEST_F(OdmlRead, FormCutByTheEndOfTheFile) {
    const OdmlLayout layout = SmallOdmlLayout();
    const OdmlFile built = BuildOdml(layout);
    Bytes cut = built.bytes.Flat();
    cut.data.resize(built.chunks[2][2] + 8 + 5); // the last frame's header and 5 bytes
    AVIFILEREC* file = Open(cut);
    ASSERT_NE(file, nullptr);
    std::vector<ChunkRead> frames = ExpectedChunks(layout, "00");
    frames.back() = {"result 102", {}}; // a short read
    EXPECT_EQ(ReadStream(file, 0), frames);
    EXPECT_EQ(ReadStream(file, 1), ExpectedChunks(layout, "01"));
    std::uint8_t five[5];
    EXPECT_EQ(AVIGETCHUNK(file, 0, 6, five, 5), AVI_READ_OK);
    EXPECT_EQ(five[0], 81);

    // A form that claims more than the file holds ends the walk: form 1
    // swallows form 2, whose chunks lie outside form 1's movie list.
    Bytes swallowing = built.bytes.Flat();
    const std::size_t form1 = built.forms[1];
    for (int i = 0; i < 4; ++i)
        swallowing.data[form1 + 4 + i] = 0xFF;
    file = Open(swallowing);
    ASSERT_NE(file, nullptr);
    frames = ExpectedChunks(layout, "00");
    frames.resize(5);
    EXPECT_EQ(ReadStream(file, 0), frames);
}

// Memory that runs out at each block the open asks for, and each open and
// read of the file failing, once or from then on: the open fails, or what it
// found reads as the file's chunks (a walk leaves out an entry it cannot
// hold or read); every block and file is given back either way. The later
// forms are found through their standard indexes, by a walk of their movie
// lists, and the first form's chunks through idx1 or a walk of its own.
TEST_F(OdmlRead, FaultsAtEachBlockAndEachRead) {
    for (int variant = 0; variant < 3; ++variant) {
        OdmlLayout layout = SmallOdmlLayout();
        layout.standardIndexes = variant != 1;
        layout.idx1 = variant != 2;
        const Bytes bytes = BuildOdml(layout).bytes.Flat();
        WriteFile(path_, bytes);
        ReadWalk walk;
        const FaultSweepCounts counts =
            FaultSweep("variant " + std::to_string(variant))
                .Faults(ReadingFaults())
                .Body([&] { walk = WalkFile(path_.c_str(), bytes.bytes(), bytes.size()); })
                .Check([&](const FaultCase& c) {
                    EXPECT_EQ(walk.fault, "");
                    if (!c.met) {
                        EXPECT_TRUE(walk.opened && walk.chunks == 12);
                    }
                    if (c.fault == Fault::kMemory && c.successes <= 1) {
                        EXPECT_FALSE(walk.opened) << "the record and the index";
                    }
                })
                .Run();
        EXPECT_GT(counts.met, 0);
    }
}

// Chunks past 4 GiB, in a sparse file of 5 GiB that takes a few blocks of
// disk: a form that ends just below 4 GiB, and one that crosses it. Read
// from the standard indexes, and by walking the movie lists.
class OdmlPast4GiB : public OdmlRead, public ::testing::WithParamInterface<bool> {
  protected:
    static OdmlLayout Layout(bool standardIndexes) {
        OdmlLayout layout;
        layout.forms = {
            {{"00dc", Pattern(16, 1)}, {"01wb", Pattern(8, 100)}},
            {{"00dc", Pattern(16, 2)},
             {"01wb", Pattern(8, 110)},
             {"JUNK", {}, true, 0xFFF00000u},
             {"00dc", Pattern(16, 3)},
             {"01wb", Pattern(9, 120)}},
            {{"00dc", Pattern(16, 4)},
             {"JUNK", {}, true, 0x40000000u},
             {"00pc", Pattern(8, 90), false}, // stream 0's entries are all read at open
             {"00dc", Pattern(16, 5)},
             {"01wb", Pattern(7, 130)}},
        };
        layout.standardIndexes = standardIndexes;
        return layout;
    }
};

TEST_P(OdmlPast4GiB, ChunksReadWhereverTheyLie) {
    const OdmlLayout layout = Layout(GetParam());
    const OdmlFile built = BuildOdml(layout);
    ASSERT_LT(built.chunks[2][0], std::uint64_t{1} << 32);
    ASSERT_GT(built.chunks[2][3], std::uint64_t{1} << 32);
    if (!built.bytes.WriteSparse(path_)) GTEST_SKIP() << "the file system does not keep holes";

    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READWRITE, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::vector<std::uint32_t> flags;
    EXPECT_EQ(ReadStream(file, 0, &flags), ExpectedChunks(layout, "00"));
    EXPECT_EQ(ReadStream(file, 1), ExpectedChunks(layout, "01"));
    ASSERT_EQ(flags.size(), 6u);
    EXPECT_EQ(flags[5], GetParam() ? AVIIF_KEYFRAME : 0u); // from ix00, or walked

    // AVIGETCHUNK leaves the position past 4 GiB; AVIGETSOUND puts it back there.
    std::uint8_t frame[16];
    ASSERT_EQ(AVIGETCHUNK(file, 0, 5, frame, 8), AVI_READ_OK);
    const std::int64_t position = mmioSeek64(file->hmmioFile, 0, MMIO_SEEK_CUR);
    EXPECT_EQ(position, static_cast<std::int64_t>(built.chunks[2][3] + 16));
    std::uint8_t sound[7];
    ASSERT_EQ(AVIGETSOUND(file, 3, 2, AVI_KIND('w', 'b'), sound, 7), AVI_WRITE_OK);
    EXPECT_EQ(ByteVector(sound, sound + 7), Pattern(7, 130).data);
    EXPECT_EQ(mmioSeek64(file->hmmioFile, 0, MMIO_SEEK_CUR), position);
    // Writing keeps its limit of 2^31 - 1: the chunk past 4 GiB is not updated.
    const std::uint8_t update[7] = {};
    EXPECT_EQ(AVIUPDATESOUND(file, 3, 2, AVI_KIND('w', 'b'), update, 7), AVI_WRITE_FAILED);
    EXPECT_EQ(AVIUPDATESOUND(file, 0, 2, AVI_KIND('w', 'b'), update, 7), AVI_WRITE_OK);
    AVICLOSE(file);
    (void)std::remove(path_.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sparse, OdmlPast4GiB, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "StandardIndexes" : "Walked");
                         });

} // namespace

} // namespace zebavi::test
