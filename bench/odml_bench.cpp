// Opening and reading a 4.6 GB OpenDML file as ffmpeg writes it (the first
// form with idx1, four RIFF "AVIX" forms after it, standard indexes at the
// end of every movie list, super indexes in the header list), each against a
// baseline measured in the same run on the same file:
//   OdmlOpen   AVIOPEN / pread() of the bytes it cannot do without: the
//              header list (with the super indexes), idx1 and every ix##
//   OdmlRead   AVIGETCHUNKINFO + AVIGETCHUNK of every chunk of both streams
//              / pread() of each chunk's data at its offset, in the same order
// Counter "ratio" is baseline time / measured time (1: as fast as the
// baseline). The file is made with ffmpeg (640x480 24-bit frames and PCM,
// 5000 frames) in $TMPDIR at the start and removed at exit; without ffmpeg,
// or without 5 GB of free disk, the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "avi/index.h"
#include "platform/base/byte_order.h"

using namespace zebavi;

namespace {

using Clock = std::chrono::steady_clock;

struct Range {
    std::uint64_t offset;
    std::uint64_t size;
};

std::uint32_t U32At(int fd, std::uint64_t offset) {
    std::uint8_t b[4] = {};
    if (::pread(fd, b, 4, static_cast<off_t>(offset)) != 4) return 0;
    return GetLE32(b);
}

// The bytes opening needs, found by reading the file's own layout: the
// header list, idx1 after the first movie list, and the standard indexes
// that the super indexes name.
std::vector<Range> IndexRanges(const std::string& path) {
    std::vector<Range> ranges;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ranges;
    const std::uint64_t hdrlEnd = 20 + std::uint64_t{U32At(fd, 16)};
    ranges.push_back({0, hdrlEnd});
    std::vector<std::uint8_t> hdrl(hdrlEnd);
    if (::pread(fd, hdrl.data(), hdrl.size(), 0) != static_cast<ssize_t>(hdrl.size())) hdrl.clear();
    for (std::size_t at = 0; at + 32 <= hdrl.size(); ++at) {
        if (GetLE32(&hdrl[at]) != MakeFourCC("indx")) continue;
        const std::uint32_t entries = GetLE32(&hdrl[at + 12]);
        for (std::uint32_t i = 0; i < entries && at + 48 + 16 * i <= hdrl.size(); ++i)
            ranges.push_back({GetLE64(&hdrl[at + 32 + 16 * i]), GetLE32(&hdrl[at + 40 + 16 * i])});
    }
    // Top level of the first form: idx1 follows the movie list.
    for (std::uint64_t at = 12; at + 8 < 8 + std::uint64_t{U32At(fd, 4)};) {
        const std::uint32_t id = U32At(fd, at), size = U32At(fd, at + 4);
        if (id == MakeFourCC("idx1")) ranges.push_back({at, 8 + std::uint64_t{size}});
        at += 8 + std::uint64_t{size} + (size & 1);
    }
    ::close(fd);
    return ranges;
}

struct BigFile {
    std::string path;
    std::string error;
    std::vector<Range> index;  // what opening must read
    std::vector<Range> chunks; // every chunk's data, stream 0 then stream 1, in index order
    BigFile() {
        const char* dir = std::getenv("TMPDIR");
        const std::string folder = dir != nullptr ? dir : "/tmp";
        struct statvfs fs {};
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
            error = "ffmpeg is not installed";
            return;
        }
        if (::statvfs(folder.c_str(), &fs) != 0 ||
            static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < 5000000000ull) {
            error = "less than 5 GB free in " + folder;
            return;
        }
        path = folder + "/zebavi-odml-bench-" + std::to_string(::getpid()) + ".avi";
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=8000 -frames:v 5000 -shortest -c:v rawvideo "
            "-pix_fmt bgr24 -c:a pcm_s16le " +
            path;
        if (std::system(make.c_str()) != 0) {
            error = "ffmpeg could not make the file";
            return;
        }
        index = IndexRanges(path);
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
        if (file == nullptr) {
            error = "AVIOPEN failed";
            return;
        }
        for (std::uint16_t stream = 0; stream < 2; ++stream) {
            std::int32_t length = 0;
            std::uint64_t offset = 0;
            for (std::int32_t n = 0;
                 avi::IndexFindByStream64(file, stream, n, &length, nullptr, nullptr, &offset); ++n)
                chunks.push_back({offset + 8, static_cast<std::uint32_t>(length)});
        }
        AVICLOSE(file);
    }
    ~BigFile() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

const BigFile& File() {
    static const BigFile file;
    return file;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double PreadSeconds(const std::string& path, const std::vector<Range>& ranges) {
    static std::vector<std::uint8_t> buffer;
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (const Range& r : ranges) {
        if (buffer.size() < r.size) buffer.resize(r.size);
        if (::pread(fd, buffer.data(), r.size, static_cast<off_t>(r.offset)) < 0) std::abort();
    }
    ::close(fd);
    return Seconds(start);
}

void OdmlOpen(benchmark::State& state) {
    const BigFile& big = File();
    if (!big.error.empty()) {
        state.SkipWithError(big.error.c_str());
        return;
    }
    double measured = 0, baseline = 0;
    std::uint64_t indexBytes = 0;
    for (const Range& r : big.index)
        indexBytes += r.size;
    for (auto _ : state) {
        MainAVIHeader header{};
        const auto start = Clock::now();
        AVIFILEREC* file = AVIOPEN(big.path.c_str(), MMIO_READ, &header, sizeof header);
        const double open = Seconds(start);
        if (file == nullptr) std::abort();
        AVICLOSE(file);
        baseline += PreadSeconds(big.path, big.index);
        measured += open;
        state.SetIterationTime(open);
    }
    state.counters["index_bytes"] = static_cast<double>(indexBytes);
    state.counters["baseline_ms"] = 1e3 * baseline / state.iterations();
    state.counters["ratio"] = baseline / measured;
}

void OdmlRead(benchmark::State& state) {
    const BigFile& big = File();
    if (!big.error.empty()) {
        state.SkipWithError(big.error.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer;
    double measured = 0, baseline = 0;
    for (auto _ : state) {
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(big.path.c_str(), MMIO_READ, &header, sizeof header);
        if (file == nullptr) std::abort();
        const auto start = Clock::now();
        for (std::uint16_t stream = 0; stream < 2; ++stream) {
            std::int32_t length = 0;
            for (std::int32_t n = 0;
                 AVIGETCHUNKINFO(file, stream, n, &length, nullptr, nullptr) == AVI_READ_OK; ++n) {
                if (buffer.size() < static_cast<std::size_t>(length)) buffer.resize(length);
                if (AVIGETCHUNK(file, stream, n, buffer.data(), length) != AVI_READ_OK)
                    std::abort();
            }
        }
        const double read = Seconds(start);
        AVICLOSE(file);
        baseline += PreadSeconds(big.path, big.chunks);
        measured += read;
        state.SetIterationTime(read);
    }
    state.counters["chunks"] = static_cast<double>(big.chunks.size());
    state.counters["baseline_ms"] = 1e3 * baseline / state.iterations();
    state.counters["ratio"] = baseline / measured;
}

BENCHMARK(OdmlOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(OdmlRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
