// Writing AVI files against a plain write() of the same data to a file in
// the same folder (the temporary folder, TMPDIR), measured in the same run:
//   WritePlain/<KiB>     100,000 chunks by AVIWRITETOSTREAM, two streams
//   WriteRecords/<KiB>   the same 100,000 chunks as 50,000 two-chunk records
// The 100,000 chunks of 64 KiB go into 4 files of 25,000, each below the
// first form's limit; the baseline writes the same 4 files.
//   CostPerChunkFlat     cost per 256-byte chunk at 10,000, 100,000 and 1,000,000 chunks
//   WriteMovie5GB        a 5 GB interleaved movie past the first form: 5,600 records of a
//                        640 x 480 24-bit frame and 1/25 s of 48 kHz 16-bit stereo sound,
//                        against write() of the same bytes in 256 KiB pieces
// Counters: "ratio" is baseline time / library time (1 = as fast as write(),
// aim 0.7 or better), the baseline one write() per chunk; "ratio_256k" the
// same against write() of the same bytes in 256 KiB pieces; for CostPerChunkFlat, ns per chunk at
// each size and "ratio_1M" = ns per chunk at 1,000,000 / at 10,000 (flat: near 1). Each run opens,
// writes and closes (no fsync), then deletes its file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kChunks = 100000;

std::string BenchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

const unsigned char* Data(std::size_t size) {
    static std::vector<unsigned char> data;
    if (data.size() < size) {
        data.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return data.data();
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same bytes of data, count / files chunks a file, each file written in
// pieces of `piece` bytes (0: one write() per chunk).
double PlainWriteSeconds(const std::string& path, std::int32_t chunk, std::uint32_t count,
                         std::uint32_t files, std::size_t piece) {
    const auto bytes = std::uint64_t{count / files} * static_cast<std::uint64_t>(chunk);
    const std::size_t step = piece != 0 ? piece : static_cast<std::size_t>(chunk);
    const unsigned char* data = Data(step);
    double seconds = 0;
    for (std::uint32_t f = 0; f < files; ++f) {
        const auto start = Clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) std::abort();
        for (std::uint64_t done = 0; done < bytes;) {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(step, bytes - done));
            if (::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
            done += size;
        }
        ::close(fd);
        seconds += Seconds(start);
        ::unlink(path.c_str()); // as the library's files: never truncated, deleted untimed
    }
    return seconds;
}

// AVIOPEN to AVICLOSE of a two-stream file with `count` chunks, alternating
// streams; as count / 2 records of two chunks when `records`.
double LibraryFileSeconds(const std::string& path, std::int32_t chunk, std::uint32_t count,
                          bool records) {
    const unsigned char* data = Data(static_cast<std::size_t>(chunk));
    AVIStreamHeader strh{};
    const auto start = Clock::now();
    MainAVIHeader header{};
    header.dwFlags = records ? AVIF_ISINTERLEAVED : 0;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == nullptr) std::abort();
    int failures = 0;
    failures += AVICREATESTREAM(file, &strh, sizeof strh) != 1;
    failures += AVIWRITESTREAMFORMAT(file, data, 40);
    failures += AVICREATESTREAM(file, &strh, sizeof strh) != 2;
    failures += AVIWRITESTREAMFORMAT(file, data, 18);
    const auto dc = AVI_KIND('d', 'c');
    const auto wb = AVI_KIND('w', 'b');
    if (records) {
        for (std::uint32_t i = 0; i < count / 2; ++i)
            failures += AVIWRITERECORD(file, 1, dc, data, chunk, 2, wb, data, chunk);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            failures += AVIWRITETOSTREAM(file, static_cast<std::uint16_t>(1 + (i & 1)),
                                         (i & 1) ? wb : dc, data, chunk);
    }
    AVICLOSE(file);
    const double seconds = Seconds(start);
    ::unlink(path.c_str());
    if (failures != 0) std::abort();
    return seconds;
}

double LibrarySeconds(const std::string& path, std::int32_t chunk, std::uint32_t count,
                      bool records, std::uint32_t files = 1) {
    double seconds = 0;
    for (std::uint32_t f = 0; f < files; ++f)
        seconds += LibraryFileSeconds(path, chunk, count / files, records);
    return seconds;
}

void AgainstPlainWrite(benchmark::State& state, bool records) {
    const auto chunk = static_cast<std::int32_t>(state.range(0) * 1024);
    const std::string avi = BenchPath("zebavi-write-bench.avi");
    const std::string raw = BenchPath("zebavi-write-bench.raw");
    const std::uint32_t files = chunk > 16 * 1024 ? 4 : 1;
    double measured = 0, baseline = 0, buffered = 0;
    bool libraryFirst = false; // alternates, so that neither side always meets a full cache
    for (auto _ : state) {
        double seconds = 0;
        if (libraryFirst) seconds = LibrarySeconds(avi, chunk, kChunks, records, files);
        baseline += PlainWriteSeconds(raw, chunk, kChunks, files, 0);
        buffered += PlainWriteSeconds(raw, chunk, kChunks, files, 256 * 1024);
        if (!libraryFirst) seconds = LibrarySeconds(avi, chunk, kChunks, records, files);
        libraryFirst = !libraryFirst;
        measured += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["baseline_ms"] = 1e3 * baseline / state.iterations();
    state.counters["ratio"] = baseline / measured;
    state.counters["ratio_256k"] = buffered / measured;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChunks * chunk);
}

void WritePlain(benchmark::State& state) {
    AgainstPlainWrite(state, false);
}
void WriteRecords(benchmark::State& state) {
    AgainstPlainWrite(state, true);
}

void CostPerChunkFlat(benchmark::State& state) {
    const std::string avi = BenchPath("zebavi-write-flat.avi");
    const std::uint32_t sizes[] = {10000, 100000, 1000000};
    double perChunk[3] = {};
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < 3; ++i) {
            const double seconds = LibrarySeconds(avi, 256, sizes[i], false);
            perChunk[i] += seconds / sizes[i];
            total += seconds;
        }
        state.SetIterationTime(total);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ns_10k"] = 1e9 * perChunk[0] / n;
    state.counters["ns_100k"] = 1e9 * perChunk[1] / n;
    state.counters["ns_1M"] = 1e9 * perChunk[2] / n;
    state.counters["ratio_1M"] = perChunk[2] / perChunk[0];
}

// The movie of WriteMovie5GB: its bytes, and the library's time.
constexpr std::uint32_t kMovieFrames = 5600;
constexpr std::int32_t kFrameBytes = 640 * 480 * 3;
constexpr std::int32_t kSoundBytes = 48000 / 25 * 4;

double MovieSeconds(const std::string& path) {
    const unsigned char* data = Data(kFrameBytes);
    AVIStreamHeader strh{};
    const auto start = Clock::now();
    MainAVIHeader header{};
    header.dwFlags = AVIF_ISINTERLEAVED;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == nullptr) std::abort();
    int failures = 0;
    failures += AVICREATESTREAM(file, &strh, sizeof strh) != 1;
    failures += AVIWRITESTREAMFORMAT(file, data, 40);
    failures += AVICREATESTREAM(file, &strh, sizeof strh) != 2;
    failures += AVIWRITESTREAMFORMAT(file, data, 18);
    for (std::uint32_t i = 0; i < kMovieFrames; ++i)
        failures += AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), data, kFrameBytes, 2,
                                   AVI_KIND('w', 'b'), data, kSoundBytes);
    AVICLOSE(file);
    const double seconds = Seconds(start);
    ::unlink(path.c_str());
    if (failures != 0) std::abort();
    return seconds;
}

void WriteMovie5GB(benchmark::State& state) {
    const std::string avi = BenchPath("zebavi-write-movie.avi");
    const std::string raw = BenchPath("zebavi-write-movie.raw");
    const std::uint32_t record = 12 + 8 + kFrameBytes + 8 + kSoundBytes;
    double measured = 0, baseline = 0;
    bool libraryFirst = false;
    for (auto _ : state) {
        double seconds = 0;
        if (libraryFirst) seconds = MovieSeconds(avi);
        baseline +=
            PlainWriteSeconds(raw, static_cast<std::int32_t>(record), kMovieFrames, 1, 256 * 1024);
        if (!libraryFirst) seconds = MovieSeconds(avi);
        libraryFirst = !libraryFirst;
        measured += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio_256k"] = baseline / measured;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMovieFrames * record);
}

BENCHMARK(WritePlain)
    ->Arg(8)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(WriteRecords)
    ->Arg(8)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(CostPerChunkFlat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(WriteMovie5GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

BENCHMARK_MAIN();
