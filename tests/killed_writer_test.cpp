// A writer killed at a chosen point (raise(SIGKILL) after some writes:
// nothing of the library runs after it), in the first form and in later
// ones, with small form limits: the file it leaves opens without repair and
// gives exactly the whole chunks (records) that reached the disk, byte for
// byte, and ffprobe counts the same frames. POSIX only (fork); the big-file
// tests do the same with the real limits and frames of 640 x 480.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "avi/write_test_hooks.h"
#include "support/external_tools.h"
#include "support/stream_reads.h"
#include "support/test_movie.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

class KilledWriter : public WrittenFileTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        WrittenFileTest::SetUp();
        avi::SetFormLimitsForTests(64 * 1024, 48 * 1024);
    }
    void TearDown() override {
        avi::SetFormLimitsForTests(0, 0);
        WrittenFileTest::TearDown();
    }
    MovieShape Shape() const {
        MovieShape shape;
        shape.records = GetParam();
        shape.frames = 300;
        return shape;
    }
};

// A writer killed after a chosen number of writes, in the first form and in
// later ones (raise(SIGKILL): nothing of the library's runs after it): the
// file opens without repair and gives exactly the whole chunks (records)
// that reached the disk, byte for byte; ffprobe counts the same frames.
TEST_P(KilledWriter, LeavesAFileThatOpensWithEveryWholeChunk) {
    const MovieShape shape = Shape();
    for (const int writes : {1, 30, 70, 200, 590}) {
        const pid_t child = fork();
        if (child == 0) {
            bool ok = false;
            (void)WriteMovie(path_, shape, writes, false, &ok);
            std::raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << writes;
        const Bytes left = ReadFile(path_);
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
        ASSERT_NE(file, nullptr) << "killed after " << writes << " writes, " << left.size()
                                 << " bytes on disk";
        const std::vector<ChunkList> read = ReadStreams(file, 2);
        AVICLOSE(file);
        // Every chunk read is the one written there, in order; all but what
        // the last 256 KiB buffer held reached the disk, and a chunk or
        // record being written.
        const std::vector<ChunkList> all = MovieChunks(shape, shape.frames);
        std::size_t readBytes = 0, writtenBytes = 0;
        for (std::size_t s = 0; s < 2; ++s) {
            ASSERT_LE(read[s].size(), all[s].size());
            for (std::size_t n = 0; n < read[s].size(); ++n) {
                ASSERT_EQ(read[s][n], all[s][n]) << "stream " << s << ", chunk " << n;
                readBytes += read[s][n].data.size();
            }
        }
        const std::size_t frameBytes = all[0][0].data.size();
        const auto soundBytes = static_cast<std::size_t>(shape.soundBytes);
        for (int w = 0; w < std::min(writes, MovieWrites(shape)); ++w)
            writtenBytes += shape.records ? frameBytes + soundBytes
                            : w % 2 == 0  ? frameBytes
                                          : soundBytes;
        EXPECT_LE(writtenBytes - readBytes, std::size_t{256 * 1024} + frameBytes + soundBytes)
            << "killed after " << writes << " writes, " << left.size() << " bytes on disk";
        if (HaveTool("ffprobe") && !read[0].empty()) {
            const std::vector<Probed> probed =
                Probe(path_, "stream=nb_read_frames", "-select_streams v:0 -count_frames");
            ASSERT_EQ(probed.size(), 1u);
            EXPECT_EQ(probed[0].at("nb_read_frames"), std::to_string(read[0].size()))
                << "killed after " << writes << " writes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, KilledWriter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Records" : "PlainChunks");
                         });

} // namespace

} // namespace zebavi::test
