// OpenDML files as writers other than ffmpeg lay them out, and files that
// make a reader's walk expensive: standard indexes at the end of the last
// movie list or set aside in the first form, each spanning forms; a first
// form that runs past 2^31 with its idx1 there; holes of zeros inside a
// later movie list and between forms. The files are built byte by byte
// (support/odml_builder.h); what each stream should read as comes from the
// layout, independently of the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "support/avi_builder.h"
#include "support/odml_builder.h"
#include "support/stream_reads.h"

namespace zebavi::test {

namespace {

constexpr std::uint64_t k2GiB = std::uint64_t{1} << 31;

struct Placement {
    const char* name;
    IndexPlacement placement;
    std::size_t entriesPerIndex;
};

void PrintTo(const Placement& placement, std::ostream* out) {
    *out << placement.name;
}

class OdmlLayouts : public ::testing::TestWithParam<Placement> {
  protected:
    TempDir dir_;
    std::string path_ = dir_.File("layout.avi");
};

// Every chunk, and every key-frame flag of every form: each entry of a
// standard index goes to the form its chunk lies in, wherever the index is.
TEST_P(OdmlLayouts, EveryChunkWithItsKeyFrameFlag) {
    OdmlLayout layout = SmallOdmlLayout();
    layout.placement = GetParam().placement;
    layout.entriesPerIndex = GetParam().entriesPerIndex;
    const Bytes bytes = BuildOdml(layout).bytes.Flat();
    OpenedAvi opened(path_, bytes);
    ASSERT_TRUE(opened);
    for (std::uint16_t stream = 0; stream < 2; ++stream) {
        const std::string digits = stream == 0 ? "00" : "01";
        std::vector<std::uint32_t> flags;
        EXPECT_EQ(ReadStream(opened.get(), stream, &flags), ExpectedChunks(layout, digits));
        EXPECT_EQ(flags, ExpectedFlags(layout, digits)) << "stream " << stream;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OdmlLayouts,
    ::testing::Values(Placement{"EachForm", IndexPlacement::kEachForm, 0},
                      Placement{"LastForm", IndexPlacement::kLastForm, 3},
                      Placement{"LastFormOne", IndexPlacement::kLastForm, 99},
                      Placement{"FirstForm", IndexPlacement::kFirstForm, 2},
                      Placement{"FirstFormThree", IndexPlacement::kFirstForm, 3}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// An index that fails its checks, in a file whose indexes span forms: which
// forms it covered is not known, so every form after the first is walked.
// No chunk is lost; the walked forms have no flags.
TEST(OdmlSpanningIndexes, AFailedOneLeavesEveryLaterFormToTheWalk) {
    TempDir dir;
    for (const Placement& p : {Placement{"LastForm", IndexPlacement::kLastForm, 3},
                               Placement{"LastFormOne", IndexPlacement::kLastForm, 99},
                               Placement{"FirstForm", IndexPlacement::kFirstForm, 2}}) {
        OdmlLayout layout = SmallOdmlLayout();
        layout.placement = p.placement;
        layout.entriesPerIndex = p.entriesPerIndex;
        OdmlFile built = BuildOdml(layout);
        built.bytes.PatchU32(built.streamIx[0][0] + 8 + 4, 1000); // more entries than it holds
        OpenedAvi opened(dir.File("spanning.avi"), built.bytes.Flat());
        ASSERT_TRUE(opened) << p.name;
        std::vector<std::uint32_t> flags;
        EXPECT_EQ(ReadStream(opened.get(), 0, &flags), ExpectedChunks(layout, "00")) << p.name;
        EXPECT_EQ(ReadStream(opened.get(), 1), ExpectedChunks(layout, "01")) << p.name;
        std::vector<std::uint32_t> expected = ExpectedFlags(layout, "00");
        for (std::size_t n = 2; n < expected.size(); ++n)
            expected[n] = 0; // the first form's two frames have theirs from idx1
        EXPECT_EQ(flags, expected) << p.name;
    }
}

// Sparse files: a few blocks of disk for several GiB.
class SparseOdml : public ::testing::Test {
  protected:
    AVIFILEREC* Open(const OdmlFile& built) {
        if (!built.bytes.WriteSparse(path_)) return nullptr;
        MainAVIHeader header{};
        file_ = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
        return file_;
    }
    void TearDown() override {
        if (file_ != nullptr) AVICLOSE(file_);
        (void)std::remove(path_.c_str());
    }
    TempDir dir_;
    std::string path_ = dir_.File("sparse.avi");
    AVIFILEREC* file_ = nullptr;
};

// A first form of 2.3 GB: its movie list and its idx1 lie past 2^31, or
// idx1 begins below 2^31 and ends past it. Read with idx1's flags; without
// idx1 the movie list is walked to its end.
TEST_F(SparseOdml, AFirstFormPast2GiBIsReadWithItsIdx1) {
    for (const int variant : {0, 1, 2}) {
        OdmlLayout layout;
        layout.forms = {{{"00dc", Pattern(16, 1)},
                         {"01wb", Pattern(9, 2)},
                         {"JUNK", {}, true, k2GiB + 4096},
                         {"00dc", Pattern(16, 3), false},
                         {"01wb", Pattern(8, 4)},
                         {"00dc", Pattern(16, 5)}},
                        {{"00dc", Pattern(16, 6), false}, {"01wb", Pattern(7, 7)}}};
        layout.idx1 = variant != 2;
        OdmlFile built = BuildOdml(layout);
        if (variant == 1) {
            // Moved back so that idx1 (5 entries) begins 40 bytes below 2^31.
            layout.forms[0][2].hole -= built.idx1 + 40 - k2GiB;
            built = BuildOdml(layout);
            ASSERT_LT(built.idx1, k2GiB);
            ASSERT_GT(built.idx1 + 8 + 5 * 16, k2GiB);
        } else if (layout.idx1) {
            ASSERT_GT(built.idx1, k2GiB);
        }
        AVIFILEREC* file = Open(built);
        if (file == nullptr && built.bytes.WriteSparse(path_) == false)
            GTEST_SKIP() << "the file system does not keep holes";
        ASSERT_NE(file, nullptr) << "variant " << variant;
        for (std::uint16_t stream = 0; stream < 2; ++stream) {
            const std::string digits = stream == 0 ? "00" : "01";
            std::vector<std::uint32_t> flags;
            EXPECT_EQ(ReadStream(file, stream, &flags), ExpectedChunks(layout, digits))
                << "variant " << variant;
            std::vector<std::uint32_t> expected = ExpectedFlags(layout, digits);
            if (variant == 2)
                for (std::size_t n = 0; n + 1 < expected.size(); ++n)
                    expected[n] = 0; // walked: only the later form's index has flags
            EXPECT_EQ(flags, expected) << "variant " << variant << ", stream " << stream;
        }
        AVICLOSE(file);
        file_ = nullptr;
    }
}

// A gigabyte of zeros inside a later movie list (a writer that stopped with
// the space taken): the walk ends at the first header that cannot be a
// chunk there, keeping the chunks before it; the chunk after the hole is
// not reached, the next form is read as usual. The index holds the real
// chunks only, not an entry for every 8 zero bytes.
TEST_F(SparseOdml, AHoleOfZerosInALaterMovieListEndsItsWalk) {
    OdmlLayout layout = SmallOdmlLayout();
    layout.standardIndexes = false;
    std::vector<OdmlChunk>& form1 = layout.forms[1];
    form1.insert(form1.begin() + 3, OdmlChunk{"", {}, true, std::uint64_t{1} << 30});
    OdmlLayout expected = layout;
    expected.forms[1].resize(3); // what lies before the hole
    AVIFILEREC* file = Open(BuildOdml(layout));
    if (file == nullptr) GTEST_SKIP() << "the file system does not keep holes";
    EXPECT_EQ(ReadStream(file, 0), ExpectedChunks(expected, "00"));
    EXPECT_EQ(ReadStream(file, 1), ExpectedChunks(expected, "01"));
    EXPECT_LT(file->dwIndexCount, 20u);
}

// Between forms only RIFF forms and JUNK stand: 4 GiB of zeros after the
// second form end the visit of the forms there; a JUNK chunk does not.
TEST_F(SparseOdml, BetweenFormsAHoleEndsTheVisitAndJunkDoesNot) {
    for (const bool junk : {false, true}) {
        OdmlLayout layout = SmallOdmlLayout();
        layout.between.resize(3);
        layout.between[2] = {OdmlChunk{junk ? "JUNK" : "", {}, true, 0xFFFFFFF0u}};
        OdmlLayout expected = layout;
        if (!junk) expected.forms.resize(2);
        AVIFILEREC* file = Open(BuildOdml(layout));
        if (file == nullptr) GTEST_SKIP() << "the file system does not keep holes";
        EXPECT_EQ(ReadStream(file, 0), ExpectedChunks(expected, "00")) << junk;
        EXPECT_EQ(ReadStream(file, 1), ExpectedChunks(expected, "01")) << junk;
        EXPECT_LT(file->dwIndexCount, 20u);
        AVICLOSE(file);
        file_ = nullptr;
    }
}

} // namespace

} // namespace zebavi::test
