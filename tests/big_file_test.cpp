// Files past 1 GiB and past 4 GiB as ffmpeg writes them: the first form with
// idx1, then RIFF "AVIX" forms, each with OpenDML standard indexes, and the
// super indexes in the header list. Each file is made once when its test
// begins and removed when it ends; the two tests never run at once (ctest
// RESOURCE_LOCK), so there is never more than one on disk.
//
// Every chunk read through AVIGETCHUNK must be the packet that ffmpeg
// demuxes: compared by size and MD5 with ffmpeg's framemd5 muxer (-c copy,
// which writes no copy of the file). The tool's info, frames and audio
// commands must read across all forms.
//
// The tests carry the ctest label "big" (ctest -LE big leaves them out) and
// are skipped when ffmpeg is missing or the disk has not room for the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/md5.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

struct BigShape {
    const char* name;
    int width, height, frames; // 24-bit frames, 25 per second, with 16-bit mono PCM
    std::uint64_t bytes;       // about the file's size
    int forms;                 // RIFF forms: ffmpeg begins one after each 1 GiB
};

void PrintTo(const BigShape& shape, std::ostream* out) {
    *out << shape.name;
}

constexpr BigShape kShapes[] = {
    {"Past1GiB", 1024, 768, 520, 1227000000, 2},
    {"Past4GiB", 640, 480, 5000, 4609000000, 5},
};

struct Packet {
    std::size_t size;
    std::string md5;
    bool operator==(const Packet&) const = default;
};

void PrintTo(const Packet& p, std::ostream* out) {
    *out << p.size << " bytes, " << p.md5;
}

// ffmpeg's packets per stream, from its framemd5 lines:
// "stream, dts, pts, duration, size, hash".
std::map<int, std::vector<Packet>> FfmpegPackets(const std::string& path) {
    std::map<int, std::vector<Packet>> packets;
    for (const std::string& line :
         OutputLines("ffmpeg -v error -i " + Quote(path) + " -map 0 -c copy -f framemd5 -")) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = Split(line, ',');
        if (fields.size() != 6) continue;
        std::string hash = fields[5];
        hash.erase(0, hash.find_first_not_of(' '));
        packets[std::stoi(fields[0])].push_back({std::stoul(fields[4]), hash});
    }
    return packets;
}

// Every chunk of a stream through AVIGETCHUNKINFO and AVIGETCHUNK, hashed;
// *joined (when given) gets the MD5 of all of them in order.
std::vector<Packet> OurPackets(AVIFILEREC* file, std::uint16_t stream, std::string* joined) {
    std::vector<Packet> packets;
    std::vector<std::uint8_t> buffer;
    Md5 all;
    for (std::int32_t n = 0;; ++n) {
        std::int32_t length = 0;
        if (AVIGETCHUNKINFO(file, stream, n, &length, nullptr, nullptr) != AVI_READ_OK) break;
        buffer.resize(static_cast<std::size_t>(length));
        if (AVIGETCHUNK(file, stream, n, buffer.data(), length) != AVI_READ_OK) {
            packets.push_back({0, "chunk " + std::to_string(n) + " does not read"});
            break;
        }
        packets.push_back({buffer.size(), Md5Hex(buffer.data(), buffer.size())});
        if (joined != nullptr) all.Update(buffer.data(), buffer.size());
    }
    if (joined != nullptr) *joined = all.HexDigest();
    return packets;
}

std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return 0;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

class BigFile : public ::testing::TestWithParam<BigShape> {
  protected:
    void SetUp() override {
        const BigShape& shape = GetParam();
        if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        const std::uint64_t needed = shape.bytes + shape.bytes / 20 + (256u << 20);
        if (FreeBytes(dir_.path()) < needed)
            GTEST_SKIP() << "not room for a file of " << shape.bytes << " bytes in " << dir_.path()
                         << " (" << FreeBytes(dir_.path()) << " bytes free)";
        ASSERT_TRUE(
            RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(shape.width) +
                     "x" + std::to_string(shape.height) +
                     ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -frames:v " +
                     std::to_string(shape.frames) +
                     " -shortest -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " + Quote(path_)));
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    TempDir dir_;
    std::string path_ = dir_.File("big.avi");
};

TEST_P(BigFile, EveryChunkIsTheFfmpegPacketAndTheToolReadsEveryForm) {
    const BigShape& shape = GetParam();
    const auto frames = static_cast<std::size_t>(shape.frames);
    std::map<int, std::vector<Packet>> theirs = FfmpegPackets(path_);
    ASSERT_EQ(theirs[0].size(), frames);
    ASSERT_GT(theirs[1].size(), 0u);

    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::string audioMd5;
    EXPECT_EQ(OurPackets(file, 0, nullptr), theirs[0]);
    EXPECT_EQ(OurPackets(file, 1, &audioMd5), theirs[1]);
    // The last sound chunk by its exact id.
    const Packet& lastSound = theirs[1].back();
    std::vector<std::uint8_t> sound(lastSound.size);
    const auto lastN = static_cast<std::uint16_t>(theirs[1].size() - 1);
    ASSERT_LT(theirs[1].size(), 65536u);
    EXPECT_EQ(AVIGETSOUND(file, lastN, 2, AVI_KIND('w', 'b'), sound.data(),
                          static_cast<std::int32_t>(sound.size())),
              AVI_WRITE_OK);
    EXPECT_EQ(Md5Hex(sound.data(), sound.size()), lastSound.md5);
    AVICLOSE(file);

    const ToolRun info = RunZebavi({"info", path_});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("forms: " + std::to_string(shape.forms) + " (AVI  at 0, "),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("dmlh: " + std::to_string(frames) + " frames"), std::string::npos)
        << info.out;

    // The last frame, from the last form: its pixels are the packet, whose
    // rows ffmpeg stores top-down (rows of 3 x width bytes, a multiple of 4).
    const std::string last = std::to_string(frames - 1);
    const ToolRun frame =
        RunZebavi({"frames", path_, dir_.File("frames"), "--first", last, "--count", "1"});
    ASSERT_EQ(frame.status, 0) << frame.err;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06zu.bmp", frames - 1);
    const Bytes bmp = ReadFile(dir_.File("frames") + name);
    const std::uint32_t pixels = bmp.U32At(10);
    ASSERT_EQ(bmp.size() - pixels, theirs[0].back().size);
    Md5 topDown;
    const std::size_t row = 3 * static_cast<std::size_t>(shape.width);
    for (std::size_t y = static_cast<std::size_t>(shape.height); y-- > 0;)
        topDown.Update(bmp.bytes() + pixels + y * row, row);
    EXPECT_EQ(topDown.HexDigest(), theirs[0].back().md5);

    const ToolRun audio = RunZebavi({"audio", path_, dir_.File("sound.wav")});
    ASSERT_EQ(audio.status, 0) << audio.err;
    const Bytes wav = ReadFile(dir_.File("sound.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(Md5Hex(wav.bytes() + 44, wav.U32At(40)), audioMd5);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, BigFile, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<BigShape>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace zebavi::test
