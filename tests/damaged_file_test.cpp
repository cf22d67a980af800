// Damaged files, swept: every prefix of several valid files, and every
// single-byte change (all 255 other values) of their structure, read through
// every reading function. Each case must end in a clean failure result or in
// consistent data (what is read is the bytes of a chunk of the right id in
// the damaged file), and release every block and file handle. Under the
// sanitizer build a read outside a buffer stops the test.
//
// "Structure" is what the library interprets: the form and list headers,
// the header list with its chunks (not the contents of JUNK), the header of
// each movie chunk and record, the display chunks' headers and types, and the
// whole indexes: idx1, and the OpenDML super indexes (indx) and standard
// indexes (ix##) of a file that goes on in RIFF "AVIX" forms. Movie data, JUNK contents and colour
// tables are never interpreted. The damaged copy lives in /dev/shm where there is one, so that the
// sweep costs little more than the library's own work.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/os/file.h"
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/read_walk.h"
#include "support/sample_files.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b.U32At(at);
}

constexpr std::size_t kHeaderBytes = 64;

// The interpreted bytes of a well-formed AVI file, found by walking it.
void AddStructure(const Bytes& b, std::size_t begin, std::size_t end, bool movie, Ranges& out) {
    std::size_t at = begin;
    while (at + 8 <= end) {
        const std::string id = b.FourCCAt(at);
        const std::size_t size = Le32(b, at + 4);
        const std::size_t next = std::min(end, at + 8 + size + (size & 1));
        if (id == "LIST" || id == "RIFF") {
            out.push_back({at, at + 12});
            const std::string type = b.FourCCAt(at + 8);
            AddStructure(b, at + 12, next, movie || type == "movi", out);
        } else if (id == "idx1" || id == "indx" || id.compare(0, 2, "ix") == 0) {
            out.push_back({at, next});
        } else if (!movie && id != "JUNK" && id != "DISP") {
            // avih, strh, strf, ...: the header and the first bytes of the
            // data, which hold every field of the usual headers; a colour
            // table after them is as opaque to the library as movie data.
            out.push_back({at, std::min(next, at + 8 + kHeaderBytes)});
        } else if (id == "DISP") {
            out.push_back({at, std::min(next, at + 12)});
        } else {
            out.push_back({at, at + 8}); // movie chunks and JUNK: the header only
        }
        at = next;
    }
}

Ranges Structure(const Bytes& b) {
    Ranges out;
    AddStructure(b, 0, b.size(), false, out);
    return out;
}

// One file on disk that the sweep damages and restores in place.
class Sweep {
  public:
    Sweep(const std::string& path, const Bytes& original) : path_(path), bytes_(original) {
        test::WriteFile(path_, original);
        std::uint64_t size = 0;
        if (!file_.Open(path_.c_str(), os::Access::kReadWrite, false, &size)) std::abort();
    }

    // Reads the file as it now is; returns the fault met, if any.
    std::string Check(std::size_t length) {
        const std::size_t blocks = GlobalBlockCount();
        const std::size_t handles = mmioOpenCount();
        const ReadWalk walk = WalkFile(path_.c_str(), bytes_.bytes(), length);
        if (walk.opened) ++opened_;
        if (GlobalBlockCount() != blocks) return "memory blocks leaked";
        if (mmioOpenCount() != handles) return "file handles leaked";
        return walk.fault;
    }

    std::string Prefix(std::size_t length) {
        std::error_code failed;
        std::filesystem::resize_file(path_, length, failed);
        if (failed) return "resize_file failed";
        return Check(length);
    }

    std::string Change(std::size_t at, std::uint8_t value) {
        const std::uint8_t old = bytes_.data[at];
        Put(at, value);
        std::string fault = Check(bytes_.size());
        Put(at, old);
        return fault;
    }

    long opened() const { return opened_; }

  private:
    void Put(std::size_t at, std::uint8_t value) {
        bytes_.data[at] = value;
        if (!file_.WriteAt(&value, 1, at)) std::abort();
    }

    std::string path_;
    Bytes bytes_;
    os::File file_;
    long opened_ = 0;
};

// A scratch name in memory-backed storage when the system has it.
// The temporary folder's own name keeps the name apart from other runs'.
std::string ScratchPath(const test::TempDir& dir) {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored))
        return "/dev/shm/" + std::filesystem::path(dir.path()).filename().string() + "-damaged.avi";
    return dir.File("damaged.avi");
}

struct ScratchFile {
    std::string path;
    ~ScratchFile() { (void)std::remove(path.c_str()); }
};

void SweepPrefixes(const std::string& name, const Bytes& file) {
    TempDir dir;
    const ScratchFile scratch{ScratchPath(dir)};
    Sweep sweep(scratch.path, file);
    ASSERT_EQ(sweep.Check(file.size()), "") << name << ": the whole file";
    for (std::size_t length = file.size(); length-- > 0;) {
        const std::string fault = sweep.Prefix(length);
        ASSERT_EQ(fault, "") << name << " cut to " << length << " bytes";
    }
    std::printf("%s: %zu prefixes, %ld opened\n", name.c_str(), file.size(), sweep.opened());
}

// How many of each byte's values a sweep takes: every one, or with
// ZEBAVI_SWEEP_STRIDE=n every n-th (a different n-th at each byte, so that
// each value is still tried somewhere), for the sanitizer builds, whose
// runs are several times slower and whose findings do not need every value.
int SweepStride() {
    const char* text = std::getenv("ZEBAVI_SWEEP_STRIDE");
    if (text == nullptr) return 1;
    const long n = std::strtol(text, nullptr, 10);
    return n >= 1 && n <= 256 ? static_cast<int>(n) : 1;
}

// Every change of every structure byte; with `within`, of those in these ranges.
void SweepChanges(const std::string& name, const Bytes& file, const Ranges* within = nullptr) {
    test::TempDir dir;
    const ScratchFile scratch{ScratchPath(dir)};
    Sweep sweep(scratch.path, file);
    long cases = 0;
    const auto swept = [within](std::size_t at) {
        if (within == nullptr) return true;
        for (const auto& [begin, end] : *within)
            if (at >= begin && at < end) return true;
        return false;
    };
    const int stride = SweepStride();
    for (const auto& [begin, end] : Structure(file)) {
        for (std::size_t at = begin; at < end; ++at) {
            if (!swept(at)) continue;
            for (int value = static_cast<int>(at % static_cast<std::size_t>(stride)); value < 256;
                 value += stride) {
                if (value == file.data[at]) continue;
                const std::string fault = sweep.Change(at, static_cast<std::uint8_t>(value));
                ++cases;
                ASSERT_EQ(fault, "") << name << ": byte " << at << " set to " << value;
            }
        }
    }
    std::printf("%s: %ld single-byte changes, %ld opened\n", name.c_str(), cases, sweep.opened());
}

// A small file written by ffmpeg: 8-bit palettized video and 8-bit PCM.
// Empty when ffmpeg is not installed.
Bytes FfmpegFile(const test::TempDir& dir) {
    if (!test::HaveTool("ffmpeg")) return {};
    const std::string out = dir.File("ffmpeg.avi");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=8x8:rate=4:duration=1 -f lavfi -i "
        "sine=frequency=440:sample_rate=8000:duration=0.5 -c:v rawvideo -pix_fmt pal8 "
        "-c:a pcm_u8 " +
        out;
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(out);
}

class DamagedSample : public ::testing::TestWithParam<int> {
  protected:
    SampleFile Sample() const { return AllSamples().at(GetParam()); }
};

TEST_P(DamagedSample, EveryPrefix) {
    const SampleFile sample = Sample();
    SweepPrefixes(sample.name, sample.bytes);
}

// The OpenDML sample: its indexes and later forms, which the others lack.
TEST_P(DamagedSample, EveryByteChangeOfTheStructure) {
    const test::SampleFile sample = Sample();
    SweepChanges(sample.name, sample.bytes, sample.name == "odml" ? &sample.structure : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Samples, DamagedSample, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0   ? "Plain"
                                                : info.param == 1 ? "Interleaved"
                                                : info.param == 2 ? "Unindexed"
                                                                  : "Odml");
                         });

TEST(DamagedFfmpegFile, EveryPrefix) {
    TempDir dir;
    const Bytes file = FfmpegFile(dir);
    if (file.size() == 0) GTEST_SKIP() << "ffmpeg is not installed";
    SweepPrefixes("ffmpeg", file);
}

TEST(DamagedFfmpegFile, EveryByteChangeOfTheStructure) {
    TempDir dir;
    const Bytes file = FfmpegFile(dir);
    if (file.size() == 0) GTEST_SKIP() << "ffmpeg is not installed";
    SweepChanges("ffmpeg", file);
}

// The samples themselves read whole and consistently, and the sweep's
// notion of structure covers the parts it should.
TEST(DamagedSampleSelf, SamplesReadWhole) {
    TempDir dir;
    for (const SampleFile& sample : AllSamples()) {
        const std::string path = dir.File(sample.name + ".avi");
        WriteFile(path, sample.bytes);
        const ReadWalk walk = WalkFile(path.c_str(), sample.bytes.bytes(), sample.bytes.size());
        EXPECT_TRUE(walk.opened) << sample.name;
        EXPECT_EQ(walk.fault, "") << sample.name;
        std::size_t covered = 0;
        for (const auto& [begin, end] : Structure(sample.bytes))
            covered += end - begin;
        EXPECT_GT(covered, 300u) << sample.name;
    }
}

} // namespace

} // namespace zebavi::test
