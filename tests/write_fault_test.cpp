// Faults while writing: the disk filling up (a file size limit), the index
// unable to grow, and files whose writing stopped before AVICLOSE. Every
// fault gives the failure result, AVICLOSE still releases everything, the
// bytes written before the fault stay, and the reader does not crash on what
// is left.
//
// The chunk services buffer 256 KiB per file and a failed flush is sticky, so
// the disk running full surfaces as result 2 at the call whose bytes no
// longer fit in the buffer, which may be later than the call whose bytes
// passed the limit; when the last bytes only go out at AVICLOSE, whose result
// is always 0, the host is not told.
#include <gtest/gtest.h>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/fault_sweep.h"
#include "support/size_limited_child.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

constexpr std::int32_t kChunk = 8192;
constexpr int kCalls = 100;

// What a writing run saw: the result of each call and whether AVICLOSE left
// anything behind.
struct RunReport {
    int opened = 0;
    int results[kCalls] = {};
    int closed = -1; // AVICLOSE's result
    int leaks = 0;
};

// Writes a two-stream file of kCalls chunks or records of kChunk bytes each.
RunReport WriteMovie(const std::string& path, bool records) {
    RunReport report;
    const std::size_t blocks = GlobalBlockCount();
    const int descriptors = OpenDescriptorCount();
    MainAVIHeader header{};
    header.dwFlags = records ? AVIF_ISINTERLEAVED : 0;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == nullptr) return report;
    report.opened = 1;
    const Bytes strh = StreamHeader("vids");
    const Bytes data = Pattern(kChunk, 5);
    (void)AVICREATESTREAM(file, strh.bytes(), 56);
    (void)AVIWRITESTREAMFORMAT(file, data.bytes(), 40);
    (void)AVICREATESTREAM(file, strh.bytes(), 56);
    for (int i = 0; i < kCalls; ++i)
        report.results[i] =
            records ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), data.bytes(), kChunk, 2,
                                     AVI_KIND('w', 'b'), data.bytes(), 100)
                    : AVIWRITETOSTREAM(file, 1 + i % 2, AVI_KIND('d', 'c'), data.bytes(), kChunk);
    report.closed = AVICLOSE(file);
    if (GlobalBlockCount() != blocks) report.leaks |= 1;
    if (OpenDescriptorCount() != descriptors) report.leaks |= 2;
    if (mmioOpenCount() != 0) report.leaks |= 4;
    return report;
}

// WriteMovie in a child process whose files may not grow beyond `limit`.
RunReport WriteMovieWithLimit(const std::string& path, bool records, test::FileSizeLimit limit) {
    return test::RunWithFileSizeLimit<RunReport>(limit, [&] { return WriteMovie(path, records); });
}

// Opens whatever is at path for reading; must not crash or leak.
void OpenWhateverIsLeft(const std::string& path) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    if (file != nullptr) AVICLOSE(file);
}

class WriteFault : public WrittenFileTest {
  protected:
    // The file with one stream whose index is full at 256 entries, for the
    // write after them.
    AVIFILEREC* FullIndex(AVIFILEREC* file) {
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(AddStream(file, "vids", 40), 1);
        const Bytes data = Pattern(16);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), 16),
                      AVI_WRITE_OK);
        return file;
    }
};

TEST_F(WriteFault, DiskFullFailsTheWritingCallsAndKeepsWhatWasWritten) {
    if (!test::kChildProcesses) GTEST_SKIP() << "no file size limit on this system";
    const std::string reference = dir_.File("reference.avi");
    for (bool records : {false, true}) {
        const RunReport full = WriteMovie(reference, records);
        ASSERT_EQ(full.opened, 1);
        EXPECT_EQ(full.closed, AVI_WRITE_OK);
        const Bytes expected = test::ReadFile(reference);
        // 1000: lost in the first flush, when the buffer fills; 600 KiB: after
        // two full flushes.
        for (test::FileSizeLimit limit : {1000u, 600u * 1024}) {
            const RunReport report = WriteMovieWithLimit(path_, records, limit);
            const std::string what =
                std::string(records ? "records" : "chunks") + ", limit " + std::to_string(limit);
            ASSERT_EQ(report.opened, 1) << what;
            EXPECT_EQ(report.leaks, 0) << what;
            EXPECT_EQ(report.closed, AVI_WRITE_FAILED) << what;
            int firstFailure = -1;
            for (int i = 0; i < kCalls; ++i) {
                if (firstFailure < 0 && report.results[i] != AVI_WRITE_OK) firstFailure = i;
                if (firstFailure >= 0) {
                    EXPECT_EQ(report.results[i], AVI_WRITE_FAILED) << what << ", call " << i;
                }
            }
            // Every call fits in the buffer until it is full; the first failure
            // comes with the first flush that passes the limit.
            const std::uint64_t perCall = std::uint64_t{8} + kChunk + (records ? 120 : 0);
            const std::uint64_t limitPassed = limit / perCall;
            EXPECT_GE(static_cast<std::uint64_t>(firstFailure) + 1, limitPassed) << what;
            EXPECT_GE(firstFailure, 0) << what;
            RecordProperty("first_failing_call " + what, firstFailure);
            const Bytes left = ReadFile(path_);
            EXPECT_EQ(left.size(), limit) << what;
            ASSERT_LE(left.size(), expected.size()) << what;
            // All but the sizes that only AVICLOSE settles: the form's and the movie list's.
            for (std::size_t i = 0; i < left.size(); ++i) {
                if ((i >= 4 && i < 8) || (i >= 2040 && i < 2044)) continue;
                ASSERT_EQ(left.data[i], expected.data[i]) << what << ": byte " << i << " changed";
            }
            OpenWhateverIsLeft(path_);
        }
    }
}

TEST_F(WriteFault, IndexThatCannotGrowFailsTheWriteAndKeepsTheChunk) {
    const Bytes data = Pattern(16);
    AVIFILEREC* file = nullptr;
    int result = -1;
    FaultSweep("AVIWRITETOSTREAM")
        .Faults({Fault::kMemory})
        .Prepare([&] { file = FullIndex(Create()); })
        .Body([&] { result = AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), 16); })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(result, c.met ? AVI_WRITE_FAILED : AVI_WRITE_OK);
            EXPECT_EQ(file->dwIndexCount, c.met ? 256u : 257u);
            EXPECT_EQ(file->dwIndexCapacity, c.met ? 256u : 512u);
            if (c.met) { // works again afterwards
                EXPECT_EQ(AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), 16),
                          AVI_WRITE_OK);
            }
            EXPECT_EQ(AVICLOSE(file), AVI_WRITE_OK);
            const Bytes bytes = ReadFile(path_);
            const auto rows = Idx1Rows(bytes);
            ASSERT_EQ(rows.size(), 257u);
            EXPECT_EQ(rows[255].offset, 4u + 255 * 24);
            // The chunk without an entry stays in movi.
            EXPECT_EQ(rows[256].offset, 4u + (c.met ? 257 : 256) * 24);
            EXPECT_EQ(bytes.U32At(2040), 4u + (c.met ? 258 : 257) * 24);
        })
        .Run();
}

TEST_F(WriteFault, RecordWhoseEntryCannotBeHadWritesNoParts) {
    const Bytes data = Pattern(16);
    AVIFILEREC* file = nullptr;
    std::int32_t before = 0;
    int result = -1;
    FaultSweep("AVIWRITERECORD")
        .Faults({Fault::kMemory})
        .Prepare([&] {
            file = FullIndex(Create(true));
            before = mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
        })
        .Body([&] {
            result =
                AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), data.bytes(), 16, 0, 0, nullptr, 0);
        })
        .Check([&](const FaultCase& c) {
            EXPECT_EQ(result, c.met ? AVI_WRITE_FAILED : AVI_WRITE_OK);
            if (c.met) { // only the LIST header
                EXPECT_EQ(mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR), before + 12);
            }
            EXPECT_EQ(file->dwIndexCount, c.met ? 256u : 258u); // the record and its chunk
            EXPECT_EQ(AVICLOSE(file), AVI_WRITE_OK);
        })
        .Run();
}

TEST_F(WriteFault, WritingStoppedBeforeCloseLeavesAFileTheReaderSurvives) {
    // The host dies in the middle of the movie data: only what the buffer
    // flushed is on disk, with sizes never settled (where a child can be run).
    if (test::kChildProcesses) {
        ASSERT_TRUE(test::RunInChildThatStops([&] {
            MainAVIHeader header{};
            AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_WRITE | MMIO_CREATE, &header, 56);
            const Bytes strh = test::StreamHeader("vids");
            const Bytes data = test::Pattern(kChunk);
            (void)AVICREATESTREAM(file, strh.bytes(), 56);
            for (int i = 0; i < 100; ++i)
                (void)AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'c'), data.bytes(), kChunk);
        }));
        EXPECT_GT(test::ReadFile(path_).size(), 2048u);
        OpenWhateverIsLeft(path_);
    }

    // Every cut of a finished file, headers and movie data alike.
    AVIFILEREC* file = Create(true);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AddStream(file, "vids", 40), 1);
    ASSERT_EQ(AddStream(file, "auds", 18), 2);
    const Bytes data = Pattern(301);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(AVIWRITERECORD(file, 1, AVI_KIND('d', 'c'), data.bytes(), 301, 2,
                                 AVI_KIND('w', 'b'), data.bytes(), 30),
                  AVI_WRITE_OK);
    AVICLOSE(file);
    const Bytes whole = ReadFile(path_);
    const std::string cut = dir_.File("cut.avi");
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        Bytes part;
        part.data.assign(whole.data.begin(), whole.data.begin() + static_cast<long>(length));
        WriteFile(cut, part);
        OpenWhateverIsLeft(cut);
    }
}

} // namespace

} // namespace zebavi::test
