// AVIOPEN and AVICLOSE: delete requests, the created layout, the reading
// path's requirements, the index loaded or rebuilt, and every failure path
// releasing what it took.
#include <gtest/gtest.h>

#include <cstring>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "avi/index.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/fault_sweep.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

// A readable file: hdrl with avih, a movi list of the given chunks, and
// optionally an idx1 chunk after it.
Bytes AviFile(const std::vector<Bytes>& movie, const Bytes* idx1 = nullptr) {
    // The order matters to the tests' fixed offsets: hdrl with its avih comes first and takes 76
    // bytes after the 12-byte form header, so the movi list starts at 88 and its type at 96.
    std::vector<Bytes> form = {List("hdrl", {Chunk("avih", MainHeader())}), List("movi", movie)};
    // A null idx1 leaves the chunk out altogether, while a pointer to empty bytes writes an idx1
    // of size 0. The two cases open differently: without the chunk the index is rebuilt from the
    // movie list, with the empty one it stays empty.
    if (idx1 != nullptr) form.push_back(Chunk("idx1", *idx1));
    return Riff("AVI ", form);
}

// Offset of the movi list's type in a file made by AviFile.
constexpr std::uint32_t kMoviType = 12 + 12 + 8 + 56 + 8;

// Each test runs between two counts of memory blocks and file descriptors, so a test that opens a
// file must also close it, and an open that fails must have released what it took. Tests that only
// expect a null result rely on this for the release half of their check.
class OpenClose : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks_ = GlobalBlockCount();
        descriptors_ = OpenDescriptorCount();
    }
    // Blocks and descriptors are compared with the counts from SetUp, as the process may hold some
    // of its own; open mmio files must be down to zero. This also runs after an ASSERT has left
    // the test body early, so such a failure may bring leak messages with it.
    void TearDown() override {
        EXPECT_EQ(GlobalBlockCount(), blocks_) << "a memory block leaked";
        EXPECT_EQ(OpenDescriptorCount(), descriptors_) << "a file stayed open";
        EXPECT_EQ(mmioOpenCount(), 0u);
    }
    // Every call overwrites the same path, so close the previous file first. The main header lands
    // in header_, which limits headerSize to 256.
    AVIFILEREC* OpenBytes(const Bytes& bytes, std::int32_t headerSize = 56) {
        WriteFile(path_, bytes);
        return AVIOPEN(path_.c_str(), MMIO_READ, header_, headerSize);
    }

    // Must stay declared before path_, whose initializer calls dir_.File; members are initialized
    // in order of declaration.
    TempDir dir_;
    std::string path_ = dir_.File("movie.avi");
    unsigned char header_[256] = {};
    std::size_t blocks_ = 0;
    int descriptors_ = 0;
};

TEST_F(OpenClose, DeleteRequestReturnsOneWhetherOrNotTheFileExists) {
    EXPECT_EQ(AVIOPEN(dir_.File("none.avi").c_str(), MMIO_DELETE, nullptr, 0), AVIOPEN_DELETED);
    WriteFile(path_, Bytes::Text("x"));
    EXPECT_EQ(AVIOPEN(path_.c_str(), MMIO_DELETE, nullptr, 0), AVIOPEN_DELETED);
    // Shows that the second delete request really removed the file: reading it now finds nothing.
    // AVIOPEN_DELETED itself is a result and not a record, so it is never closed here.
    EXPECT_EQ(AVIOPEN(path_.c_str(), MMIO_READ, header_, 56), nullptr);
}

TEST_F(OpenClose, CreatingWritesFormListAndMainHeaderWithHasIndexSet) {
    MainAVIHeader host{};
    host.dwFlags = 0x1;
    host.dwWidth = 320;
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_WRITE | MMIO_CREATE, &host, sizeof host);
    ASSERT_NE(file, nullptr);
    // 0x1 from the host is kept and 0x10, the has-index flag, is added: 0x11.
    EXPECT_EQ(host.dwFlags, 0x11u); // set in the host's own buffer
    EXPECT_EQ(file->wState, avi::AVISTATE_HEADER);
    EXPECT_EQ(file->fInterleaved, 0);
    EXPECT_EQ(file->fAlignRecords, 0);
    EXPECT_EQ(file->dwIndexCapacity, 256u);
    // 12 bytes of form header, 12 of the hdrl list header, 8 of the avih chunk header and 56 of
    // data make 88.
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 88); // after avih, inside hdrl
    AVICLOSE(file);

    const Bytes bytes = ReadFile(path_);
    ASSERT_GE(bytes.size(), 88u);
    EXPECT_EQ(bytes.FourCCAt(0), "RIFF");
    EXPECT_EQ(bytes.FourCCAt(8), "AVI ");
    EXPECT_EQ(bytes.FourCCAt(12), "LIST");
    EXPECT_EQ(bytes.FourCCAt(20), "hdrl");
    EXPECT_EQ(bytes.FourCCAt(24), "avih");
    EXPECT_EQ(bytes.U32At(28), 56u);
    // The avih data starts at 32; dwFlags lies 12 bytes into MainAVIHeader and dwWidth 32 bytes
    // into it.
    EXPECT_EQ(bytes.U32At(32 + 12), 0x11u);
    EXPECT_EQ(bytes.U32At(32 + 32), 320u);
    EXPECT_EQ(bytes.U32At(4), bytes.size() - 8); // the form's size is settled
}

// 17 bytes still cover dwFlags at 12 to 15. The data starts at 32 and takes 18 bytes with the fill
// byte, so the position is 50, but the chunk's size field keeps the unpadded 17.
TEST_F(OpenClose, OddMainHeaderIsFollowedByAFillByte) {
    unsigned char host[17] = {};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_WRITE | MMIO_CREATE, host, 17);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 32 + 18);
    AVICLOSE(file);
    EXPECT_EQ(ReadFile(path_).U32At(28), 17u);
}

TEST_F(OpenClose, InterleavedFlagIsTakenFromTheMainHeader) {
    MainAVIHeader host{};
    host.dwFlags = AVIF_ISINTERLEAVED;
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_WRITE | MMIO_CREATE, &host, sizeof host);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fInterleaved, 1);
    AVICLOSE(file);
}

TEST_F(OpenClose, ReadingLoadsIdx1WithAbsoluteOffsetsAndRewindsTheFile) {
    // Offsets in idx1 count from the movi type, so the first chunk is at 4. It takes 8 bytes of
    // header and 10 of data, which puts the second at 22. Loading adds kMoviType (96), giving 100
    // and 118.
    const Bytes idx = Bytes()
                          .Append(IndexEntry("00dc", AVIIF_KEYFRAME, 4, 10))
                          .Append(IndexEntry("01wb", 0, 4 + 18, 3));
    AVIFILEREC* file =
        OpenBytes(AviFile({Chunk("00dc", Pattern(10)), Chunk("01wb", Pattern(3))}, &idx));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::memcmp(header_, MainHeader().bytes(), 56), 0);
    EXPECT_EQ(file->dwMoviOffset, kMoviType);
    EXPECT_EQ(file->ckList.fccType, avi::FOURCC_movi);
    ASSERT_EQ(file->dwIndexCount, 2u);
    // A loaded index is sized exactly to its entries, unlike the 256 entries set aside when a file
    // is created.
    EXPECT_EQ(file->dwIndexCapacity, 2u);
    EXPECT_EQ(file->lpIndex[0].dwChunkOffset, kMoviType + 4);
    EXPECT_EQ(file->lpIndex[0].dwFlags, AVIIF_KEYFRAME); // loaded flags kept
    EXPECT_EQ(file->lpIndex[1].dwChunkOffset, kMoviType + 22);
    EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), 0);
    EXPECT_EQ(file->wState, avi::AVISTATE_HEADER);
    EXPECT_EQ(file->wStreamCount, 0);
    AVICLOSE(file);
}

TEST_F(OpenClose, ReadWriteAccessTakesTheReadingPath) {
    WriteFile(path_, AviFile({Chunk("00dc", Pattern(4))}));
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READWRITE, header_, 56);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->dwIndexCount, 1u);
    AVICLOSE(file);
    // A new empty file has no form.
    EXPECT_EQ(AVIOPEN(dir_.File("new.avi").c_str(), MMIO_READWRITE | MMIO_CREATE, header_, 56),
              nullptr);
}

// The file has no idx1, so the open builds an index in memory. Even with write access, closing
// must not add that index or alter any size field, hence the comparison of all bytes.
TEST_F(OpenClose, ClosingAFileOpenedForReadingChangesNothing) {
    const Bytes bytes = AviFile({Chunk("00dc", Pattern(5))});
    WriteFile(path_, bytes);
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READWRITE, header_, 56);
    ASSERT_NE(file, nullptr);
    AVICLOSE(file);
    EXPECT_EQ(ReadFile(path_).data, bytes.data);
}

// With an empty movie list the file is 100 bytes long and 68 of them follow the avih chunk header.
// Asking for 60 therefore runs 4 bytes into the movi list, which the open must still find
// afterwards; asking for 200 cannot be met.
TEST_F(OpenClose, MainHeaderSizeLargerThanAvihReadsOn) {
    AVIFILEREC* file = OpenBytes(AviFile({}), 60);
    ASSERT_NE(file, nullptr);
    // The bytes after avih: the movi list's header.
    EXPECT_EQ(std::memcmp(header_ + 56, "LIST", 4), 0);
    AVICLOSE(file);
    // Asking for more than the whole file holds fails.
    EXPECT_EQ(OpenBytes(AviFile({}), 200), nullptr);
}

TEST_F(OpenClose, MissingPiecesFailTheOpen) {
    const Bytes avih = Chunk("avih", MainHeader());
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty file", Bytes{}},
        {"not RIFF", Bytes::Text("not a riff file at all")},
        {"wrong form type", Riff("WAVE", {List("hdrl", {avih}), List("movi", {})})},
        {"no hdrl", Riff("AVI ", {List("movi", {})})},
        {"no avih", Riff("AVI ", {List("hdrl", {}), List("movi", {})})},
        {"no movi", Riff("AVI ", {List("hdrl", {avih})})},
        {"short avih", Riff("AVI ", {List("hdrl", {Chunk("avih", Bytes::Zeros(8))})})},
        {"cut in movi header", Bytes(Riff("AVI ", {List("hdrl", {avih})})).FourCC("LIST")},
    };
    // All cases reuse one path and one fixture, so a leak reported by TearDown may come from any
    // of them; run the cases singly to find it.
    for (const Case& c : cases)
        EXPECT_EQ(OpenBytes(c.file), nullptr) << c.what;
}

// Records are opened up and their chunks listed in file order, with no entry for the record
// itself; JUNK does get one. Rebuilt entries carry no flags, as the chunks do not tell which
// frames are key frames.
TEST_F(OpenClose, RebuildsTheIndexFromPlainChunksAndRecords) {
    AVIFILEREC* file = OpenBytes(AviFile({
        Chunk("00dc", Pattern(3)),
        List("rec ", {Chunk("00dc", Pattern(2)), Chunk("01wb", Pattern(7))}),
        Chunk("JUNK", Bytes::Zeros(4)),
        List("rec ", {Chunk("00dc", Pattern(1))}),
    }));
    ASSERT_NE(file, nullptr);
    const char* ids[] = {"00dc", "00dc", "01wb", "JUNK", "00dc"};
    const std::uint32_t lengths[] = {3, 2, 7, 4, 1};
    // Chunks are padded to even length and a record's list header takes 12 bytes. The first chunk
    // covers 4 to 16, the record's header 16 to 28, its chunks start at 28 and 38, JUNK at 54, the
    // second record at 66 and its chunk at 78.
    const std::uint32_t offsets[] = {4, 28, 38, 54, 78};
    ASSERT_EQ(file->dwIndexCount, 5u);
    for (int i = 0; i < 5; ++i) {
        const avi::AVIINDEXENTRY& e = file->lpIndex[i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e.ckid), 4), ids[i]) << i;
        EXPECT_EQ(e.dwChunkLength, lengths[i]) << i;
        EXPECT_EQ(e.dwChunkOffset, kMoviType + offsets[i]) << i;
        EXPECT_EQ(e.dwFlags, 0u) << i;
    }
    AVICLOSE(file);
}

// A record inside a record fails the rebuild. An empty record, which
// AVIWRITERECORD writes for two empty parts, holds no chunk: the file opens
// and the chunks after it are indexed (a writer that stopped leaves such a
// file without idx1).
TEST_F(OpenClose, BadRecordsFailTheRebuildAndAnEmptyOneIsPassedOver) {
    EXPECT_EQ(OpenBytes(AviFile({List("rec ", {List("rec ", {Chunk("00dc", Bytes{1})})})})),
              nullptr)
        << "record inside a record";
    AVIFILEREC* file =
        OpenBytes(AviFile({List("rec ", {}), List("rec ", {Chunk("00dc", Bytes{1})})}));
    ASSERT_NE(file, nullptr) << "empty record";
    ASSERT_EQ(file->dwIndexCount, 1u);
    EXPECT_EQ(file->lpIndex[0].ckid, MakeFourCC("00dc"));
    AVICLOSE(file);
}

// Only "rec " lists are opened up. Any other list is entered under the id LIST, and the 00dc
// inside it gets no entry of its own.
TEST_F(OpenClose, OtherListsInTheMovieListAreOneEntryEach) {
    AVIFILEREC* file = OpenBytes(AviFile({List("abcd", {Chunk("00dc", Bytes{1})})}));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->dwIndexCount, 1u);
    EXPECT_EQ(file->lpIndex[0].ckid, FOURCC_LIST);
    AVICLOSE(file);
}

TEST_F(OpenClose, Idx1Sizes) {
    // Size 0: the file opens with an empty index.
    Bytes none;
    // The movie list holds a chunk, yet the count stays 0: an idx1 that is present but empty is
    // taken as it is and does not start a rebuild.
    AVIFILEREC* file = OpenBytes(AviFile({Chunk("00dc", Bytes{1})}, &none));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->dwIndexCount, 0u);
    AVICLOSE(file);
    // 40 bytes: two entries; the last 8 bytes belong to none.
    Bytes forty = Bytes()
                      .Append(IndexEntry("00dc", 0, 4, 1))
                      .Append(IndexEntry("00dc", 0, 4, 1))
                      .Append(Bytes::Zeros(8));
    file = OpenBytes(AviFile({Chunk("00dc", Bytes{1})}, &forty));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->dwIndexCount, 2u);
    AVICLOSE(file);
    // An idx1 that claims more than the file holds.
    Bytes form = AviFile({Chunk("00dc", Bytes{1})});
    form.FourCC("idx1").U32(0x7FFFFFF0u).Append(IndexEntry("00dc", 0, 4, 1));
    // The size bytes are little-endian, so these four give 0x7FFFFFFF. The oversized idx1 then
    // lies within what the form claims, and the open has to fail on the missing data.
    form.data[4] = 0xFF; // the form claims to go on as well
    form.data[5] = form.data[6] = 0xFF;
    form.data[7] = 0x7F;
    EXPECT_EQ(OpenBytes(form), nullptr);
}

TEST_F(OpenClose, ChunkSizesRunningPastTheFileEndTheRebuild) {
    Bytes form = AviFile({Chunk("00dc", Pattern(4))});
    // A second chunk whose size runs far past the end of the file.
    Bytes tail;
    tail.FourCC("00dc").U32(0x7FFFFF00u).Append(Pattern(6));
    form.Append(tail);
    // Both sizes are patched to take in the appended chunk, since otherwise the list would end
    // before it. The file has 126 bytes: the form's size becomes 118, and the movi size, stored at
    // 92, becomes 30 (4 for the type, 12 and 14 for the chunks).
    const std::uint32_t riffSize = static_cast<std::uint32_t>(form.size() - 8);
    const std::uint32_t moviSize = static_cast<std::uint32_t>(form.size() - (kMoviType - 4) - 4);
    std::memcpy(form.data.data() + 4, &riffSize, 4);
    std::memcpy(form.data.data() + kMoviType - 4, &moviSize, 4);
    AVIFILEREC* file = OpenBytes(form);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->dwIndexCount, 2u); // both headers are there; nothing beyond
    AVICLOSE(file);
}

// Every block that cannot be had and every file that cannot be opened is a
// failed open, with nothing left; a read that fails fails the open too, or
// leaves it reading the file's chunk.
TEST_F(OpenClose, EveryAllocationFailureIsAFailedOpenWithNothingLeft) {
    const Bytes bytes = AviFile({Chunk("00dc", Bytes{1})});
    WriteFile(path_, bytes);
    AVIFILEREC* file = nullptr;
    FaultSweep("reading")
        .Faults(ReadingFaults())
        .Body([&] { file = AVIOPEN(path_.c_str(), MMIO_READ, header_, 56); })
        .Check([&](const FaultCase& c) {
            if (c.met && (c.fault == Fault::kMemory || c.fault == Fault::kOpen)) {
                EXPECT_EQ(file, nullptr);
            }
            if (!c.met) {
                EXPECT_NE(file, nullptr);
            }
            if (file == nullptr) return;
            std::uint8_t data = 0;
            EXPECT_EQ(AVIGETCHUNK(file, 0, 0, &data, 1), AVI_READ_OK);
            EXPECT_EQ(data, 1);
            EXPECT_EQ(AVICLOSE(file), AVI_WRITE_OK);
        })
        .Run();
    MainAVIHeader host{};
    FaultSweep("creating")
        .Prepare([&] { host = MainAVIHeader{}; })
        .Body([&] {
            file =
                AVIOPEN(dir_.File("new.avi").c_str(), MMIO_WRITE | MMIO_CREATE, &host, sizeof host);
        })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(file == nullptr, c.met);
            if (file != nullptr) {
                EXPECT_EQ(AVICLOSE(file), AVI_WRITE_OK);
            }
        })
        .Run();
}

TEST_F(OpenClose, HostMistakesGiveFailureResults) {
    EXPECT_EQ(AVIOPEN(nullptr, MMIO_READ, header_, 56), nullptr);
    EXPECT_EQ(AVIOPEN(path_.c_str(), MMIO_WRITE | MMIO_CREATE, nullptr, 56), nullptr);
    EXPECT_EQ(AVICLOSE(nullptr), 0);
    EXPECT_EQ(AVIGETCHUNK(nullptr, 0, 0, header_, 1), 0);
    // The result of a delete request is not null but is no file record either; passing it on as a
    // file must be refused and not dereferenced.
    EXPECT_EQ(AVIWRITETOSTREAM(AVIOPEN_DELETED, 1, 0, header_, 1), AVI_WRITE_FAILED);
    EXPECT_EQ(WEP(0), 1);
}

} // namespace

} // namespace zebavi::test
