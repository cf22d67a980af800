// The AVI file core against baselines measured in the same run:
//   OpenWithIdx1      AVIOPEN of a file whose idx1 has 1,000,000 entries / read() of the same bytes
//   RebuildIndex      AVIOPEN rebuilding the index of a 100,000- and a 1,000,000-chunk movie
//                     list / read() of it, and the nanoseconds per chunk
//   avi::IndexAppend       cost per append at 1,000,000 entries / at 10,000 (flat: near 1)
//   FindByStream      cost per in-order lookup at 1,000,000 entries / at 1,000 (flat: near 1)
// Counters: "ratio" is baseline time / measured time (1 = as fast as the baseline)
// for the first two, and per-item cost / the small case's per-item cost for the last two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "avi/index.h"

using namespace zebavi;

namespace {

using Clock = std::chrono::steady_clock;

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutFourCC(std::vector<unsigned char>& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(id[i]));
}
void SetU32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// An AVI file with `chunks` 16-byte 00dc chunks in movi, with or without idx1.
std::string MakeFile(std::uint32_t chunks, bool withIdx1) {
    const std::string path = "/tmp/zebavi-core-bench-" + std::to_string(chunks) +
                             (withIdx1 ? "-idx1" : "-noidx") + ".avi";
    std::vector<unsigned char> f;
    PutFourCC(f, "RIFF");
    PutU32(f, 0);
    PutFourCC(f, "AVI ");
    PutFourCC(f, "LIST");
    PutU32(f, 4 + 8 + 56);
    PutFourCC(f, "hdrl");
    PutFourCC(f, "avih");
    PutU32(f, 56);
    f.resize(f.size() + 56, 0);
    PutFourCC(f, "LIST");
    const std::size_t moviSize = f.size();
    PutU32(f, 0);
    const auto moviType = static_cast<std::uint32_t>(f.size());
    PutFourCC(f, "movi");
    std::vector<std::uint32_t> offsets;
    offsets.reserve(chunks);
    for (std::uint32_t i = 0; i < chunks; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(f.size()) - moviType);
        PutFourCC(f, "00dc");
        PutU32(f, 16);
        f.resize(f.size() + 16, static_cast<unsigned char>(i));
    }
    SetU32(f, moviSize, static_cast<std::uint32_t>(f.size()) - moviType);
    if (withIdx1) {
        PutFourCC(f, "idx1");
        PutU32(f, chunks * 16);
        for (std::uint32_t i = 0; i < chunks; ++i) {
            PutFourCC(f, "00dc");
            PutU32(f, 0x10);
            PutU32(f, offsets[i]);
            PutU32(f, 16);
        }
    }
    SetU32(f, 4, static_cast<std::uint32_t>(f.size()) - 8);
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
    return path;
}

double PlainReadSeconds(const std::string& path) {
    static std::vector<char> buffer(1 << 20);
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double OpenSeconds(const std::string& path) {
    MainAVIHeader header;
    const auto start = Clock::now();
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (file == nullptr) std::abort();
    AVICLOSE(file);
    return seconds;
}

void OpenAgainstPlainRead(benchmark::State& state, const std::string& path) {
    double measured = 0, baseline = 0;
    for (auto _ : state) {
        const double open = OpenSeconds(path);
        baseline += PlainReadSeconds(path);
        measured += open;
        state.SetIterationTime(open);
    }
    state.counters["baseline_ms"] = 1e3 * baseline / state.iterations();
    state.counters["ratio"] = baseline / measured;
}

void OpenWithIdx1(benchmark::State& state) {
    static const std::string path = MakeFile(1000000, true);
    OpenAgainstPlainRead(state, path);
}

// Args: chunks in the movie list, without idx1; also the cost per chunk.
void RebuildIndex(benchmark::State& state) {
    const auto chunks = static_cast<std::uint32_t>(state.range(0));
    const std::string path = MakeFile(chunks, false);
    OpenAgainstPlainRead(state, path);
    double seconds = 0;
    for (int i = 0; i < 5; ++i)
        seconds += OpenSeconds(path);
    state.counters["ns_per_chunk"] = 1e9 * seconds / 5 / chunks;
    std::remove(path.c_str());
}

// Seconds per avi::IndexAppend while the index grows from `from` to `from + batch` entries.
double AppendSeconds(std::uint32_t from, std::uint32_t batch) {
    MainAVIHeader header{};
    AVIFILEREC* file =
        AVIOPEN("/tmp/zebavi-core-bench-append.avi", MMIO_WRITE | MMIO_CREATE, &header, 56);
    MMCKINFO ck{};
    ck.ckid = MakeFourCC('0', '0', 'd', 'c');
    ck.cksize = 16;
    for (std::uint32_t i = 0; i < from; ++i) {
        ck.dwDataOffset = 2048 + 24 * i;
        (void)avi::IndexAppend(file, &ck, 0);
    }
    const auto start = Clock::now();
    for (std::uint32_t i = 0; i < batch; ++i) {
        ck.dwDataOffset = 2048 + 24 * (from + i);
        (void)avi::IndexAppend(file, &ck, 0);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    AVICLOSE(file);
    return seconds / batch;
}

void IndexAppendFlat(benchmark::State& state) {
    double large = 0, small = 0;
    for (auto _ : state) {
        const double l = AppendSeconds(990000, 10000);
        small += AppendSeconds(0, 10000);
        large += l;
        state.SetIterationTime(l * 10000);
    }
    state.counters["ns_per_append_1M"] = 1e9 * large / state.iterations();
    state.counters["ns_per_append_10k"] = 1e9 * small / state.iterations();
    state.counters["ratio"] = large / small;
}

// Seconds per in-order lookup of the last `batch` chunks of an index of `entries`
// entries that interleaves two streams.
double FindSeconds(const std::string& path, std::uint32_t entries, std::uint32_t batch) {
    MainAVIHeader header;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    std::uint32_t offset = 0;
    // A lookup past the last chunk takes every entry into the tables.
    (void)avi::IndexFindByStream(file, 0, static_cast<std::int32_t>(entries), nullptr, nullptr,
                                 nullptr, &offset);
    const auto start = Clock::now();
    std::uint32_t sum = 0;
    for (std::uint32_t n = entries - batch; n < entries; ++n) {
        (void)avi::IndexFindByStream(file, 0, static_cast<std::int32_t>(n), nullptr, nullptr,
                                     nullptr, &offset);
        sum += offset;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
    AVICLOSE(file);
    return seconds / batch;
}

void FindByStreamFlat(benchmark::State& state) {
    static const std::string large = MakeFile(1000000, true);
    static const std::string small = MakeFile(1000, true);
    double l = 0, s = 0;
    for (auto _ : state) {
        const double one = FindSeconds(large, 1000000, 1000);
        s += FindSeconds(small, 1000, 1000);
        l += one;
        state.SetIterationTime(one * 1000);
    }
    state.counters["ns_per_find_1M"] = 1e9 * l / state.iterations();
    state.counters["ns_per_find_1k"] = 1e9 * s / state.iterations();
    state.counters["ratio"] = l / s;
}

BENCHMARK(OpenWithIdx1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(RebuildIndex)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(IndexAppendFlat)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(FindByStreamFlat)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
