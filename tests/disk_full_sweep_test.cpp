// The disk filling up at every chunk boundary of a write. A reference run
// writes a file through the library; then, for each offset at which a chunk
// or record of that file begins (and its end), a child process writes the
// same file with its file size limited to that offset (RLIMIT_FSIZE, SIGXFSZ
// ignored, so a write past it fails with EFBIG).
//
// In every run: each call gives its success result or its failure result
// (AVICREATESTREAM 0, the others 2), and once one has failed every later one
// fails too (a write error is sticky); no call fails before the limit is
// reached, though buffering may report the fault one or more calls later, or
// not at all when the last bytes only go out at AVICLOSE; AVICLOSE gives 2
// whenever the file could not be written whole, 0 when it was, and releases
// every memory block, file descriptor and chunk
// service handle; the file holds exactly the first `limit` bytes of the
// reference, except for the size fields that are settled later.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/read_walk.h"
#include "support/riff_builder.h"
#include "support/size_limited_child.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

constexpr int kMaxCalls = 64;

struct Scenario {
    const char* name;
    bool interleaved;
    int frames;
    std::int32_t frameSize; // frames larger than the 256 KiB buffer go straight to the file
    std::int32_t soundSize;
};

// What one run saw, sent from the child through a pipe.
struct RunReport {
    int opened = 0;
    int calls = 0;
    int results[kMaxCalls] = {};
    std::int64_t endAfter[kMaxCalls] = {}; // the writing position after each call
    int success[kMaxCalls] = {};           // each call's success result
    int closed = -1;                       // AVICLOSE's result
    long blocksLeft = 0;
    long descriptorsLeft = 0;
    long handlesLeft = 0;
};

RunReport Write(const Scenario& s, const std::string& path) {
    RunReport report;
    const std::size_t blocks = GlobalBlockCount();
    const int descriptors = OpenDescriptorCount();
    const std::size_t handles = mmioOpenCount();
    MainAVIHeader header{};
    header.dwFlags = s.interleaved ? AVIF_ISINTERLEAVED : 0;
    header.dwStreams = 2;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file != nullptr) {
        report.opened = 1;
        auto record = [&](int result, int success) {
            report.results[report.calls] = result;
            report.success[report.calls] = success;
            report.endAfter[report.calls] = mmioSeek(file->hmmioFile, 0, MMIO_SEEK_CUR);
            ++report.calls;
        };
        const Bytes video = StreamHeader("vids");
        const Bytes audio = StreamHeader("auds");
        const Bytes format = Pattern(1064, 3); // a bitmap header with 256 colours
        const Bytes frame = Pattern(static_cast<std::size_t>(s.frameSize), 9);
        const Bytes sound = Pattern(static_cast<std::size_t>(s.soundSize), 77);
        record(AVICREATESTREAM(file, video.bytes(), 56), 1);
        record(AVIWRITESTREAMFORMAT(file, format.bytes(), 1064), 0);
        record(AVICREATESTREAM(file, audio.bytes(), 56), 2);
        record(AVIWRITESTREAMFORMAT(file, format.bytes(), 18), 0);
        for (int i = 0; i < s.frames; ++i)
            record(s.interleaved
                       ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), frame.bytes(), s.frameSize, 2,
                                        AVI_KIND('w', 'b'), sound.bytes(), s.soundSize)
                       : AVIWRITETOSTREAM(file, 1 + i % 2, AVI_KIND('d', 'b'), frame.bytes(),
                                          s.frameSize - i % 2),
                   0);
        report.closed = AVICLOSE(file);
    }
    report.blocksLeft = static_cast<long>(GlobalBlockCount()) - static_cast<long>(blocks);
    report.descriptorsLeft = OpenDescriptorCount() - descriptors;
    report.handlesLeft = static_cast<long>(mmioOpenCount()) - static_cast<long>(handles);
    return report;
}

RunReport WriteWithLimit(const Scenario& s, const std::string& path, rlim_t limit) {
    return RunWithFileSizeLimit<RunReport>(limit, [&] { return Write(s, path); });
}

// Chunk starts at every depth, and the end of the file; `settled` gets the
// offsets of the size fields that are written after their chunk's data.
void Walk(const Bytes& b, std::size_t begin, std::size_t end, std::vector<std::size_t>& starts,
          std::vector<std::size_t>& settled) {
    std::size_t at = begin;
    while (at + 8 <= end) {
        starts.push_back(at);
        const std::string id = b.FourCCAt(at);
        const std::size_t size = b.U32At(at + 4);
        const std::size_t next = std::min(end, at + 8 + size + (size & 1));
        if (id == "RIFF" || id == "LIST" || id == "strh") settled.push_back(at + 4);
        if (id == "RIFF" || id == "LIST") Walk(b, at + 12, next, starts, settled);
        at = next;
    }
}

void Sweep(const Scenario& s) {
    TempDir dir;
    const std::string path = dir.File("movie.avi");
    const RunReport reference = Write(s, path);
    ASSERT_EQ(reference.opened, 1);
    const Bytes expected = ReadFile(path);
    for (int i = 0; i < reference.calls; ++i)
        ASSERT_EQ(reference.results[i], reference.success[i]) << "reference call " << i;
    std::vector<std::size_t> limits, settled;
    Walk(expected, 0, expected.size(), limits, settled);
    limits.push_back(expected.size());
    long failedRuns = 0;
    for (std::size_t limit : limits) {
        const RunReport run = WriteWithLimit(s, path, limit);
        const std::string what = std::string(s.name) + ", limit " + std::to_string(limit);
        EXPECT_EQ(run.blocksLeft, 0) << what;
        EXPECT_EQ(run.descriptorsLeft, 0) << what;
        EXPECT_EQ(run.handlesLeft, 0) << what;
        if (!run.opened) continue; // AVIOPEN's bytes are buffered: it does not fail here
        ASSERT_EQ(run.calls, reference.calls) << what;
        int firstFailure = -1;
        for (int i = 0; i < run.calls; ++i) {
            const int failure = i == 0 || i == 2 ? 0 : AVI_WRITE_FAILED;
            if (firstFailure < 0 && run.results[i] != reference.success[i]) firstFailure = i;
            if (firstFailure >= 0) {
                EXPECT_EQ(run.results[i], failure) << what << ", call " << i;
            }
        }
        if (firstFailure >= 0) {
            ++failedRuns;
            // Nothing fails before the writing has reached the limit.
            EXPECT_GT(reference.endAfter[firstFailure], static_cast<std::int64_t>(limit)) << what;
        }
        if (limit >= expected.size()) {
            EXPECT_EQ(firstFailure, -1) << what;
        }
        // A file cut short never closes as a success.
        EXPECT_EQ(run.closed, limit >= expected.size() ? AVI_WRITE_OK : AVI_WRITE_FAILED) << what;
        const Bytes left = test::ReadFile(path);
        ASSERT_EQ(left.size(), std::min(limit, expected.size())) << what;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left.data[i] == expected.data[i]) continue;
            const bool isSettled = std::any_of(settled.begin(), settled.end(),
                                               [&](std::size_t f) { return i >= f && i < f + 4; });
            ASSERT_TRUE(isSettled) << what << ": byte " << i << " differs";
        }
        // What is left must not trouble the reader.
        const ReadWalk walk = WalkFile(path.c_str(), left.bytes(), left.size());
        EXPECT_EQ(walk.fault, "") << what;
    }
    std::printf("%s: %zu limits, %ld runs saw a failing call\n", s.name, limits.size(), failedRuns);
}

TEST(DiskFullSweep, SmallChunksAllBuffered) {
    Sweep({"small chunks", false, 24, 1500, 0});
}

TEST(DiskFullSweep, RecordsFlushedOnTheWay) {
    Sweep({"records", true, 10, 60000, 1001});
}

TEST(DiskFullSweep, ChunksLargerThanTheBuffer) {
    Sweep({"large chunks", false, 6, 300000, 0});
}

} // namespace

} // namespace zebavi::test
