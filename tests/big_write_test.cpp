// Files of several GB written through the exports with the real form limits
// (the first form below 1 GiB, later forms as large): 640 x 480 24-bit frames
// and 8-bit PCM whose bytes the tests know (support/test_movie.h).
//
//   - 5.2 GB, as plain chunks and as records: every chunk reads back exact
//     in the library, and as ffmpeg's packets, GStreamer's buffers and
//     mediainfo's frame count;
//   - 0.9 GB: never leaves the first form, laid out as a file always was
//     (no later form, no OpenDML index, idx1 last);
//   - a writer killed after 300 and after 2,600 frames: the file opens
//     without repair with every frame but at most the last;
//   - `zebavi make` of 12,000 frames of 320 x 240 (2.8 GB), which once
//     stopped at frame 9,319 at 2 GiB.
//
// One file at a time is on disk (the big tests share a lock), removed when
// its test ends; a test is skipped without room for its file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/md5.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"
#include "support/test_movie.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return 0;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

MovieShape Big(bool records, int frames) {
    MovieShape shape;
    shape.records = records;
    shape.frames = frames;
    shape.width = 640;
    shape.height = 480;
    shape.soundBytes = 320;
    return shape;
}

std::uint64_t MovieBytes(const MovieShape& shape) {
    return std::uint64_t(shape.frames) *
           (static_cast<std::uint64_t>(FrameBytes(shape)) + shape.soundBytes + 64);
}

// The MD5 of each chunk the movie holds, per stream.
std::vector<std::vector<std::string>> ExpectedHashes(const MovieShape& shape) {
    std::vector<std::vector<std::string>> hashes(2);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < shape.frames; ++i) {
        FrameData(shape, i, &data);
        hashes[0].push_back(Md5Hex(data.data(), data.size()));
        SoundData(shape, 0, i, &data);
        hashes[1].push_back(Md5Hex(data.data(), data.size()));
    }
    return hashes;
}

// Each chunk of streams 0 and 1 through the library, hashed; the count of
// those that read back as the movie's (stopping at the first that does not).
std::vector<std::vector<std::string>> LibraryHashes(const std::string& path, bool* opened) {
    std::vector<std::vector<std::string>> hashes(2);
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    *opened = file != nullptr;
    if (file == nullptr) return hashes;
    std::vector<std::uint8_t> buffer;
    for (std::uint16_t stream = 0; stream < 2; ++stream)
        for (std::int32_t n = 0;; ++n) {
            std::int32_t length = 0;
            if (AVIGETCHUNKINFO(file, stream, n, &length, nullptr, nullptr) != AVI_READ_OK) break;
            buffer.resize(static_cast<std::size_t>(length));
            if (AVIGETCHUNK(file, stream, n, buffer.data(), length) != AVI_READ_OK) break;
            hashes[stream].push_back(Md5Hex(buffer.data(), buffer.size()));
        }
    AVICLOSE(file);
    return hashes;
}

class BigWrite : public ::testing::Test {
  protected:
    bool Room(const MovieShape& shape) {
        return FreeBytes(dir_.path()) > MovieBytes(shape) + (512u << 20);
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    TempDir dir_;
    std::string path_ = dir_.File("written.avi");
};

class BigMovie : public BigWrite, public ::testing::WithParamInterface<bool> {};

TEST_P(BigMovie, FiveGigabytesReadBackInTheLibraryAndThePeers) {
    const MovieShape shape = Big(GetParam(), 5640);
    if (!Room(shape)) GTEST_SKIP() << "not room for " << MovieBytes(shape) << " bytes";
    bool ok = false;
    ASSERT_EQ(WriteMovie(path_, shape, -1, true, &ok), nullptr);
    ASSERT_TRUE(ok);
    const auto expected = ExpectedHashes(shape);
    bool opened = false;
    EXPECT_EQ(LibraryHashes(path_, &opened), expected);
    EXPECT_TRUE(opened);
    if (HaveTool("ffmpeg")) {
        std::vector<std::vector<std::string>> theirs(2);
        for (const std::string& line :
             OutputLines("ffmpeg -v error -i " + Quote(path_) + " -map 0 -c copy -f framemd5 -")) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> fields = Split(line, ',');
            if (fields.size() != 6) continue;
            theirs.at(std::stoul(fields[0])).push_back(Words(fields[5]).at(0));
        }
        EXPECT_EQ(theirs, expected) << "ffmpeg's packets";
    }
    if (HaveTool("gst-launch-1.0")) {
        // Every video buffer in order, rows top first, hashed as one.
        Md5 all;
        std::vector<std::uint8_t> frame;
        const auto row = static_cast<std::size_t>(shape.width) * 3;
        for (int i = 0; i < shape.frames; ++i) {
            FrameData(shape, i, &frame);
            for (std::size_t y = static_cast<std::size_t>(shape.height); y-- > 0;)
                all.Update(frame.data() + y * row, row);
        }
        const std::vector<std::string> out = OutputLines(
            "gst-launch-1.0 -q filesrc location=" + Quote(path_) +
            " ! avidemux name=d d.video_0 ! queue ! fdsink fd=1 d.audio_0 ! queue ! fakesink "
            "| md5sum");
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(Words(out[0]).at(0), all.HexDigest()) << "GStreamer's video buffers";
    }
    if (HaveTool("mediainfo")) {
        const std::vector<std::string> count =
            OutputLines("mediainfo --Inform='Video;%FrameCount%' " + Quote(path_));
        ASSERT_FALSE(count.empty());
        EXPECT_EQ(count[0], std::to_string(shape.frames));
    }
}

INSTANTIATE_TEST_SUITE_P(Written, BigMovie, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Records" : "PlainChunks");
                         });

// 0.9 GB stays in the first form, as every file did before later forms:
// RIFF "AVI " to the end of the file, the movie list at 2036, idx1 last and
// covering every chunk, and none of the OpenDML chunks; byte for byte the
// file that the library wrote before it could write later forms (its MD5,
// from that library).
TEST_F(BigWrite, NinetyPercentOfAGigabyteIsOneFormAsBefore) {
    const MovieShape shape = Big(false, 980);
    if (!Room(shape)) GTEST_SKIP() << "not room for " << MovieBytes(shape) << " bytes";
    bool ok = false;
    ASSERT_EQ(WriteMovie(path_, shape, -1, true, &ok), nullptr);
    ASSERT_TRUE(ok);
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    test::Bytes head = test::Bytes::Zeros(2048 + 8);
    ASSERT_EQ(std::fread(head.data.data(), 1, head.size(), f), head.size());
    std::fseek(f, 0, SEEK_END);
    const auto size = static_cast<std::uint64_t>(std::ftell(f));
    EXPECT_GT(size, 900000000u);
    EXPECT_EQ(head.U32At(4) + 8u, size);
    EXPECT_EQ(head.FourCCAt(2036), "LIST");
    EXPECT_EQ(head.FourCCAt(2044), "movi");
    const std::uint64_t idx1 = 2036 + 8 + std::uint64_t{head.U32At(2040)};
    test::Bytes index = test::Bytes::Zeros(8);
    std::fseek(f, static_cast<long>(idx1), SEEK_SET);
    ASSERT_EQ(std::fread(index.data.data(), 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(index.FourCCAt(0), "idx1");
    EXPECT_EQ(idx1 + 8 + index.U32At(4), size) << "idx1 ends the file";
    EXPECT_EQ(index.U32At(4), 16u * 2 * static_cast<std::uint32_t>(shape.frames));
    for (const char* id : {"indx", "odml", "dmlh", "ix00", "AVIX"})
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.bytes()), head.size()).find(id),
                  std::string::npos)
            << id;
    bool opened = false;
    EXPECT_EQ(LibraryHashes(path_, &opened), ExpectedHashes(shape));
    Md5 whole;
    std::vector<std::uint8_t> piece(1 << 20);
    f = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (std::size_t n; (n = std::fread(piece.data(), 1, piece.size(), f)) > 0;)
        whole.Update(piece.data(), n);
    std::fclose(f);
    EXPECT_EQ(whole.HexDigest(), "a65f7263f1e3cb8e4232263ec31d28a7");
}

// A frame and a sound chunk after it, 640 x 480 24-bit, killed (SIGKILL)
// after 300 frames (in the first form) and after 2,600 (in a later one).
TEST_F(BigWrite, AWriterKilledAfter300And2600FramesLeavesAFileThatOpens) {
    for (const int frames : {300, 2600}) {
        const MovieShape shape = Big(false, frames);
        if (!Room(shape)) GTEST_SKIP() << "not room for " << MovieBytes(shape) << " bytes";
        const pid_t child = fork();
        if (child == 0) {
            bool ok = false;
            (void)WriteMovie(path_, shape, -1, false, &ok);
            std::raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        bool opened = false;
        const auto read = LibraryHashes(path_, &opened);
        ASSERT_TRUE(opened) << frames << " frames";
        const auto expected = ExpectedHashes(shape);
        EXPECT_GE(read[0].size() + 1, expected[0].size()) << frames << " frames";
        for (std::size_t s = 0; s < 2; ++s) {
            ASSERT_LE(read[s].size(), expected[s].size());
            for (std::size_t n = 0; n < read[s].size(); ++n)
                ASSERT_EQ(read[s][n], expected[s][n]) << frames << " frames: " << s << ", " << n;
        }
        if (HaveTool("ffprobe")) {
            const std::vector<Probed> probed =
                Probe(path_, "stream=nb_read_packets", "-select_streams v:0 -count_packets");
            ASSERT_EQ(probed.size(), 1u);
            EXPECT_EQ(probed[0].at("nb_read_packets"), std::to_string(read[0].size()));
        }
        ::unlink(path_.c_str());
    }
}

// 12,000 frames of one 320 x 240 24-bit BMP: past 2 GiB into later forms,
// every frame there, the last one's bytes the picture's rows.
TEST_F(BigWrite, MakeOfTwelveThousandFramesGoesPastTwoGigabytes) {
    MovieShape shape = Big(false, 12000);
    shape.width = 320;
    shape.height = 240;
    if (!Room(shape)) GTEST_SKIP() << "not room for " << MovieBytes(shape) << " bytes";
    const std::uint32_t pixels = 320 * 240 * 3;
    test::Bytes bmp;
    bmp.U8('B').U8('M').U32(54 + pixels).U32(0).U32(54);
    bmp.U32(40).U32(320).U32(240).U16(1).U16(24).U32(0).U32(pixels).U32(0).U32(0).U32(0).U32(0);
    for (std::uint32_t i = 0; i < pixels; ++i)
        bmp.U8(static_cast<std::uint8_t>(i * 7));
    const std::string frame = dir_.File("frame.bmp");
    WriteFile(frame, bmp);
    std::vector<std::string> args = {"make", path_};
    args.insert(args.end(), 12000, frame);
    const ToolRun run = RunZebavi(args);
    ASSERT_EQ(run.status, 0) << run.err;
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::int32_t length = 0;
    ASSERT_EQ(AVIGETCHUNKINFO(file, 0, 11999, &length, nullptr, nullptr), AVI_READ_OK);
    EXPECT_EQ(length, static_cast<std::int32_t>(pixels));
    std::vector<std::uint8_t> last(pixels);
    ASSERT_EQ(AVIGETCHUNK(file, 0, 11999, last.data(), length), AVI_READ_OK);
    EXPECT_EQ(std::memcmp(last.data(), bmp.bytes() + 54, pixels), 0);
    EXPECT_NE(AVIGETCHUNKINFO(file, 0, 12000, &length, nullptr, nullptr), AVI_READ_OK);
    AVICLOSE(file);
    const ToolRun info = RunZebavi({"info", path_});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("forms: 3 "), std::string::npos) << info.out;
    if (HaveTool("ffprobe")) {
        const std::vector<Probed> probed =
            Probe(path_, "stream=nb_read_packets", "-select_streams v:0 -count_packets");
        ASSERT_EQ(probed.size(), 1u);
        EXPECT_EQ(probed[0].at("nb_read_packets"), "12000");
    }
}

} // namespace

} // namespace zebavi::test
