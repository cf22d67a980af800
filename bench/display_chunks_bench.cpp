// How a host lists a file's display chunks: AVIGETDISPCHUNKINFO and
// AVIGETDISPCHUNK for n = 0, 1, 2, ... until the first refusal, against a
// plain read of the same file and a walk over its chunk headers in memory,
// interleaved in the same run. The cost per chunk must stay flat as the
// count grows (the library goes on from the chunk it found last).
//
//   benchmark               library (timed)                  baseline (timed)
//   ListDisplayChunks/N     AVIOPEN; for each n the info and  open, read() of the whole file
//                           the 4 data bytes; AVICLOSE        with a 1 MiB buffer, a walk of
//                                                             its headers, close
// Each display chunk's size (4) and data ("data") are checked, and the count
// found must be N; a failure stops the benchmark with an error.
//
// Counters: ratio = median baseline time / median library time over
// interleaved rounds (above 1: the library is faster); baseline_ms and
// library_ms are the medians; ns_per_chunk is the library's median per chunk.
//
// The files, built here by plain writes and removed at exit:
//   RIFF "AVI "
//     LIST "hdrl" { "avih" }
//     LIST "movi" { "00dc" (8 bytes) }
//     "idx1"      1 entry
//     N x "DISP"  type 8, then the 4 bytes "data"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

std::uint32_t Code(const char* id) {
    return std::uint32_t(std::uint8_t(id[0])) | std::uint32_t(std::uint8_t(id[1])) << 8 |
           std::uint32_t(std::uint8_t(id[2])) << 16 | std::uint32_t(std::uint8_t(id[3])) << 24;
}
void Put(Bytes& out, std::initializer_list<std::uint32_t> words) {
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(w >> (8 * i)));
}
std::uint32_t Get(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

struct File {
    std::string path;
    std::size_t size = 0;
    ~File() { (void)std::remove(path.c_str()); }
};

const File* Get(std::uint32_t count) {
    static std::map<std::uint32_t, File> files;
    if (auto it = files.find(count); it != files.end()) return &it->second;
    Bytes bytes;
    Put(bytes, {Code("RIFF"), 0, Code("AVI ")});
    Put(bytes, {Code("LIST"), 4 + 8 + 56, Code("hdrl"), Code("avih"), 56});
    bytes.resize(bytes.size() + 56);
    Put(bytes, {Code("LIST"), 4 + 16, Code("movi"), Code("00dc"), 8, 0, 0});
    Put(bytes, {Code("idx1"), 16, Code("00dc"), 0x10, 4, 8});
    for (std::uint32_t n = 0; n < count; ++n)
        Put(bytes, {Code("DISP"), 8, 8, Code("data")});
    const auto formSize = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<unsigned char>(formSize >> (8 * i));
    File& file = files[count];
    const char* dir = std::getenv("TMPDIR");
    file.path = std::string(dir != nullptr ? dir : "/tmp") + "/zebavi-display-chunks-bench-" +
                std::to_string(::getpid()) + "-" + std::to_string(count) + ".avi";
    std::FILE* out = std::fopen(file.path.c_str(), "wb");
    if (out == nullptr) return nullptr;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) return nullptr;
    file.size = bytes.size();
    return &file;
}

// The whole file read with a 1 MiB buffer and its top-level headers walked
// in memory: the display chunks counted.
bool Baseline(const File& f, std::uint32_t count) {
    const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Bytes bytes(f.size);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::read(fd, bytes.data() + got, std::min<std::size_t>(1 << 20, bytes.size() - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::uint32_t found = 0;
    for (std::size_t at = 12; got == bytes.size() && at + 8 <= bytes.size();) {
        const std::uint32_t size = Get(&bytes[at + 4]);
        if (Get(&bytes[at]) == Code("DISP") && size >= 4 && Get(&bytes[at + 12]) == Code("data"))
            ++found;
        at += 8 + size + (size & 1);
    }
    return ::close(fd) == 0 && found == count;
}

bool Library(const File& f, std::uint32_t count) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(f.path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr) return false;
    bool ok = true;
    std::uint32_t n = 0;
    for (; n < 65536; ++n) {
        std::int32_t size = 0;
        unsigned char type[4], data[4];
        if (AVIGETDISPCHUNKINFO(file, static_cast<std::uint16_t>(n), &size, type) != 1) break;
        ok = ok && size == 4 && Get(type) == 8 &&
             AVIGETDISPCHUNK(file, static_cast<std::uint16_t>(n), data, 4) == 1 &&
             Get(data) == Code("data");
    }
    return AVICLOSE(file) == 0 && ok && n == count;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One round per iteration: the baseline and the library, in alternating order.
void ListDisplayChunks(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    const File* f = Get(count);
    if (f == nullptr) return state.SkipWithError("cannot build the file");
    if (!Baseline(*f, count)) return state.SkipWithError("cannot read the file");
    const std::function<bool()> passes[2] = {[&] { return Baseline(*f, count); },
                                             [&] { return Library(*f, count); }};
    const char* errors[2] = {"a baseline read failed", "a library call failed or differs"};
    std::vector<double> times[2];
    for (auto _ : state) {
        const char* failed = nullptr;
        const int first = static_cast<int>(times[1].size() % 2); // library first on odd rounds
        for (int k = 0; k < 2 && failed == nullptr; ++k) {
            const int which = (first + k) % 2;
            const auto start = Clock::now();
            const bool ok = passes[which]();
            times[which].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (!ok) failed = errors[which];
        }
        if (failed != nullptr) {
            state.SkipWithError(failed);
            break;
        }
        state.SetIterationTime(times[1].back());
    }
    if (times[1].empty() || times[0].size() != times[1].size()) return;
    const double base = Median(times[0]), lib = Median(times[1]);
    state.counters["baseline_ms"] = 1e3 * base;
    state.counters["library_ms"] = 1e3 * lib;
    state.counters["ratio"] = base / lib;
    state.counters["ns_per_chunk"] = 1e9 * lib / count;
}

BENCHMARK(ListDisplayChunks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(65535)
    ->Iterations(7);

} // namespace

BENCHMARK_MAIN();
