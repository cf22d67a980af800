// How hosts read a movie: each access pattern through the library against a
// plain POSIX baseline reading the same bytes, interleaved in the same run.
//
//   benchmark       library (timed)                         baseline (timed)
//   FileOrder       AVIOPEN; chunk i of stream 0, then of   open, read() of the whole file
//                   stream 1, for every i; AVICLOSE         with a 1 MiB buffer, close
//   FileOrderWindow the same                                open, read() of the file into a
//                                                           256 KiB window, each chunk's data
//                                                           copied out of it, close: the best
//                                                           a buffered reader that hands each
//                                                           chunk to its host can do
//   StreamByStream  AVIOPEN; every chunk of stream 0, then  open, pread() of the same chunk
//                   every chunk of stream 1; AVICLOSE       data in the same order, close
//   Random/V        AVIOPEN; 20,000 (stream, n) drawn from  open, pread() of the same chunk
//                   std::mt19937 seed 1; AVICLOSE           data in the same order, close
//   OpenIdx1        AVIOPEN of a file with 1,000,000 idx1   open, malloc, pread() of the idx1
//                   entries, AVIGETCHUNKINFO of chunk 0,    bytes, free, close
//                   AVICLOSE
// Each chunk goes through AVIGETCHUNKINFO + AVIGETCHUNK, which must return 1, the
// length written, and the chunk's own first 4 bytes (its stream and number); the
// pread() baselines check the same 4 bytes. A failure stops the benchmark with an error.
//
// Counters: ratio = median baseline time / median library time over interleaved
// rounds (above 1: the library is faster); baseline_ms and library_ms are the medians.
// Every benchmark reads its file once before the rounds, so the page cache is warm.
//
// The files, built here by plain writes and removed at exit:
//   RIFF "AVI "
//     LIST "hdrl" { "avih", LIST "strl" { strh vids, strf BITMAPINFOHEADER (40 bytes) },
//                           LIST "strl" { strh auds, strf WAVEFORMAT (16 bytes) } }
//     LIST "movi" { "00dc" (V bytes), "01wb" (4,096 bytes), ... N pairs }
//     "idx1"      2 N entries, offsets from the movi list's type field, flags 0x10 on video
//   V is 19,200 bytes, and 76,800 for Random/76800; N makes each file about
//   ZEBAVI_ACCESS_MIB MiB (default 512, 22,998 pairs at V = 19,200).
//   OpenIdx1's file: the same headers, 1,000,000 16-byte "00dc" chunks and their idx1.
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
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSoundBytes = 4096;

std::uint32_t Code(const char* id) {
    return std::uint32_t(std::uint8_t(id[0])) | std::uint32_t(std::uint8_t(id[1])) << 8 |
           std::uint32_t(std::uint8_t(id[2])) << 16 | std::uint32_t(std::uint8_t(id[3])) << 24;
}
// Appends little-endian 32-bit words.
void Put(Bytes& out, std::initializer_list<std::uint32_t> words) {
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(w >> (8 * i)));
}
void PutChunk(Bytes& out, const char* id, const Bytes& data) {
    Put(out, {Code(id), static_cast<std::uint32_t>(data.size())});
    out.insert(out.end(), data.begin(), data.end());
}
Bytes List(const char* type, const Bytes& body) {
    Bytes out;
    Put(out, {Code("LIST"), static_cast<std::uint32_t>(body.size() + 4), Code(type)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The first 4 bytes of chunk n of a stream.
const auto Tag = [](int stream, std::uint32_t n) { return n * 2 + std::uint32_t(stream); };
std::uint32_t FirstWord(const Bytes& buffer) {
    std::uint32_t word;
    std::memcpy(&word, buffer.data(), 4);
    return word;
}

// A built file and where each chunk's data lies in it.
struct Movie {
    std::string path;
    std::uint32_t videoBytes = 0;
    std::vector<std::uint64_t> at[2]; // file offset of each chunk's data, per stream
    std::uint64_t idx1At = 0, idx1Bytes = 0;
    bool built = false;
    ~Movie() { std::remove(path.c_str()); }
    std::uint32_t Size(int stream) const { return stream == 0 ? videoBytes : kSoundBytes; }
};

// A header of `size` bytes, zero but for little-endian fields.
struct Field {
    std::size_t at;
    std::uint32_t value;
    int bytes = 4;
};
Bytes Record(std::size_t size, std::initializer_list<Field> fields) {
    Bytes out(size, 0);
    for (const Field& f : fields)
        for (int i = 0; i < f.bytes; ++i)
            out[f.at + i] = static_cast<unsigned char>(f.value >> (8 * i));
    return out;
}

// avih; strh vids at 25 frames a second and a 32-bit, one-row BITMAPINFOHEADER;
// strh auds and a 16-bit stereo 44,100 Hz PCM WAVEFORMAT.
Bytes Headers(std::uint32_t pairs, std::uint32_t videoBytes, std::uint32_t soundChunks) {
    const std::uint32_t width = videoBytes / 4, samples = soundChunks * (kSoundBytes / 4);
    Bytes v, a, body;
    PutChunk(v, "strh", Record(56, {{0, Code("vids")}, {20, 1}, {24, 25}, {32, pairs}}));
    PutChunk(v, "strf",
             Record(40, {{0, 40}, {4, width}, {8, 1}, {12, 1, 2}, {14, 32, 2}, {20, videoBytes}}));
    PutChunk(a, "strh",
             Record(56, {{0, Code("auds")}, {20, 4}, {24, 176400}, {32, samples}, {44, 4}}));
    PutChunk(a, "strf",
             Record(16, {{0, 1, 2}, {2, 2, 2}, {4, 44100}, {8, 176400}, {12, 4, 2}, {14, 16, 2}}));
    PutChunk(body, "avih",
             Record(56, {{0, 40000}, {12, 0x10}, {16, pairs}, {24, 2}, {32, width}, {36, 1}}));
    for (const Bytes& strl : {List("strl", v), List("strl", a)})
        body.insert(body.end(), strl.begin(), strl.end());
    return List("hdrl", body);
}

bool WriteAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes `pairs` video chunks, each followed by a sound chunk when withSound.
bool Build(Movie& m, std::uint32_t pairs, bool withSound) {
    const std::uint64_t chunks = withSound ? 2ull * pairs : pairs;
    const std::uint64_t movi =
        4 + pairs * (8ull + m.videoBytes + (withSound ? 8 + kSoundBytes : 0));
    const Bytes hdrl = Headers(pairs, m.videoBytes, withSound ? pairs : 0);
    const std::uint64_t riff = 4 + hdrl.size() + 8 + movi + 8 + 16 * chunks;
    if (riff > 0x7FFFFFF0 || (m.videoBytes & 1) || m.videoBytes < 4) return false;
    Bytes out, index;
    Put(out, {Code("RIFF"), static_cast<std::uint32_t>(riff), Code("AVI ")});
    out.insert(out.end(), hdrl.begin(), hdrl.end());
    Put(out, {Code("LIST"), static_cast<std::uint32_t>(movi)});
    const std::uint64_t moviType = out.size();
    Put(out, {Code("movi")});
    const int fd = ::open(m.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    std::uint64_t pos = out.size();
    const auto put = [&](int s, std::uint32_t n) {
        const std::uint32_t size = m.Size(s);
        const std::uint32_t id = Code(s == 0 ? "00dc" : "01wb");
        Put(index, {id, s == 0 ? 0x10u : 0u, static_cast<std::uint32_t>(pos - moviType), size});
        Put(out, {id, size, Tag(s, n)});
        out.resize(out.size() + size - 4, static_cast<unsigned char>(n));
        m.at[s].push_back(pos + 8);
        pos += 8 + size;
        if (out.size() >= (8u << 20)) {
            ok = ok && WriteAll(fd, out);
            out.clear();
        }
    };
    for (std::uint32_t n = 0; n < pairs; ++n) {
        put(0, n);
        if (withSound) put(1, n);
    }
    Put(out, {Code("idx1"), static_cast<std::uint32_t>(index.size())});
    m.idx1At = pos + 8;
    m.idx1Bytes = index.size();
    ok = ok && WriteAll(fd, out) && WriteAll(fd, index);
    return ::close(fd) == 0 && ok;
}

// One file per shape, built on first use and removed at exit; nullptr when it cannot be built.
const Movie* Get(std::uint32_t pairs, std::uint32_t videoBytes, bool withSound) {
    static std::map<std::tuple<std::uint32_t, std::uint32_t, bool>, Movie> movies;
    const auto [it, added] = movies.try_emplace({pairs, videoBytes, withSound});
    Movie& m = it->second;
    if (added) {
        const char* dir = std::getenv("TMPDIR");
        m.path = std::string(dir != nullptr ? dir : "/tmp") + "/zebavi-access-bench-" +
                 std::to_string(::getpid()) + "-" + std::to_string(pairs) + "-" +
                 std::to_string(videoBytes) + ".avi";
        m.videoBytes = videoBytes;
        m.built = Build(m, pairs, withSound);
    }
    return m.built ? &m : nullptr;
}

// Pairs that make a file of about ZEBAVI_ACCESS_MIB MiB (default 512).
std::uint32_t PairsFor(std::uint32_t videoBytes) {
    const char* mib = std::getenv("ZEBAVI_ACCESS_MIB");
    const std::uint64_t bytes = (mib != nullptr ? std::strtoull(mib, nullptr, 10) : 512) << 20;
    const std::uint64_t pair = 2 * (8 + 16) + videoBytes + kSoundBytes; // headers, idx1 entries
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, bytes / pair));
}

bool ReadWhole(const Movie& m) {
    static Bytes buffer(1 << 20);
    const int fd = ::open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint64_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        total += static_cast<std::uint64_t>(n);
    ::close(fd);
    return n == 0 && total == m.idx1At + m.idx1Bytes;
}

bool PreadAll(int fd, unsigned char* to, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(at));
        if (n <= 0) return false;
        to += n;
        at += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Ref {
    int stream;
    std::uint32_t n;
};

Bytes g_chunk(76800); // one chunk, in both the baseline and the library passes

bool PreadList(const Movie& m, const std::vector<Ref>& refs) {
    const int fd = ::open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (const Ref& r : refs) {
        ok = PreadAll(fd, g_chunk.data(), m.Size(r.stream), m.at[r.stream][r.n]) &&
             FirstWord(g_chunk) == Tag(r.stream, r.n);
        if (!ok) break;
    }
    return ::close(fd) == 0 && ok;
}

// AVIGETCHUNKINFO as a host calls it; true when it answers 1 with the expected length.
bool Info(AVIFILEREC* file, std::uint16_t stream, std::int32_t n, std::int32_t length) {
    std::int32_t found = 0;
    std::uint32_t flags = 0;
    std::uint16_t kind = 0;
    return AVIGETCHUNKINFO(file, stream, n, &found, &flags, &kind) == 1 && found == length;
}

bool LibraryList(const Movie& m, const std::vector<Ref>& refs) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(m.path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr) return false;
    bool ok = true;
    for (const Ref& r : refs) {
        const auto s = static_cast<std::uint16_t>(r.stream);
        const auto n = static_cast<std::int32_t>(r.n);
        const auto length = static_cast<std::int32_t>(m.Size(r.stream));
        ok = Info(file, s, n, length) && AVIGETCHUNK(file, s, n, g_chunk.data(), length) == 1 &&
             FirstWord(g_chunk) == Tag(r.stream, r.n);
        if (!ok) break;
    }
    return AVICLOSE(file) == 0 && ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One round per iteration: the baseline and the library, in alternating order.
void Compare(benchmark::State& state, const Movie* m, const std::function<bool()>& baseline,
             const std::function<bool()>& library) {
    if (m == nullptr) return state.SkipWithError("cannot build the file");
    if (!ReadWhole(*m)) return state.SkipWithError("cannot read the file");
    const std::function<bool()>* passes[2] = {&baseline, &library};
    const char* errors[2] = {"a baseline read failed", "a library read failed or differs"};
    std::vector<double> times[2];
    for (auto _ : state) {
        const char* failed = nullptr;
        const int first = static_cast<int>(times[1].size() % 2); // library first on odd rounds
        for (int k = 0; k < 2 && failed == nullptr; ++k) {
            const int which = (first + k) % 2;
            const auto start = Clock::now();
            const bool ok = (*passes[which])();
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
}

void FileOrder(benchmark::State& state) {
    const Movie* m = Get(PairsFor(19200), 19200, true);
    std::vector<Ref> refs;
    for (std::uint32_t n = 0; m != nullptr && n < m->at[0].size(); ++n)
        refs.insert(refs.end(), {{0, n}, {1, n}});
    Compare(
        state, m, [&] { return ReadWhole(*m); }, [&] { return LibraryList(*m, refs); });
}

// A plain C reader with a 256 KiB window: the file read in order into the
// window, each chunk's data copied out of it (the part in the window, then
// the rest after the next fill), its first 4 bytes checked.
bool WindowList(const Movie& m, const std::vector<Ref>& refs) {
    constexpr std::size_t kWindow = 256 * 1024;
    static Bytes window(kWindow);
    const int fd = ::open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint64_t start = 0, end = 0; // what the window holds
    bool ok = true;
    for (const Ref& r : refs) {
        std::uint64_t at = m.at[r.stream][r.n];
        std::size_t left = m.Size(r.stream), done = 0;
        while (ok && left > 0) {
            if (at >= end) { // the next window, in order
                const ssize_t n = ::read(fd, window.data(), kWindow);
                ok = n > 0;
                start = end;
                end = start + static_cast<std::uint64_t>(std::max<ssize_t>(n, 0));
                continue;
            }
            const std::size_t part = std::min<std::size_t>(left, end - at);
            std::memcpy(g_chunk.data() + done, window.data() + (at - start), part);
            at += part;
            done += part;
            left -= part;
        }
        ok = ok && FirstWord(g_chunk) == Tag(r.stream, r.n);
        if (!ok) break;
    }
    return ::close(fd) == 0 && ok;
}

void FileOrderWindow(benchmark::State& state) {
    const Movie* m = Get(PairsFor(19200), 19200, true);
    std::vector<Ref> refs;
    for (std::uint32_t n = 0; m != nullptr && n < m->at[0].size(); ++n)
        refs.insert(refs.end(), {{0, n}, {1, n}});
    Compare(
        state, m, [&] { return WindowList(*m, refs); }, [&] { return LibraryList(*m, refs); });
}

void StreamByStream(benchmark::State& state) {
    const Movie* m = Get(PairsFor(19200), 19200, true);
    std::vector<Ref> refs;
    for (int s = 0; s < 2 && m != nullptr; ++s)
        for (std::uint32_t n = 0; n < m->at[s].size(); ++n)
            refs.push_back({s, n});
    Compare(
        state, m, [&] { return PreadList(*m, refs); }, [&] { return LibraryList(*m, refs); });
}

// Args: video chunk bytes.
void Random(benchmark::State& state) {
    const auto video = static_cast<std::uint32_t>(state.range(0));
    const Movie* m = Get(PairsFor(video), video, true);
    std::vector<Ref> refs;
    std::mt19937 draw(1);
    for (int i = 0; i < 20000 && m != nullptr; ++i) {
        const int s = static_cast<int>(draw() % 2);
        refs.push_back({s, static_cast<std::uint32_t>(draw() % m->at[s].size())});
    }
    Compare(
        state, m, [&] { return PreadList(*m, refs); }, [&] { return LibraryList(*m, refs); });
}

void OpenIdx1(benchmark::State& state) {
    const Movie* m = Get(1000000, 16, false);
    const auto baseline = [&] {
        const int fd = ::open(m->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        auto* index = static_cast<unsigned char*>(std::malloc(m->idx1Bytes));
        const bool ok = index != nullptr && PreadAll(fd, index, m->idx1Bytes, m->idx1At) &&
                        std::memcmp(index, "00dc", 4) == 0;
        std::free(index);
        return ::close(fd) == 0 && ok;
    };
    const auto library = [&] {
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(m->path.c_str(), MMIO_READ, &header, sizeof header);
        if (file == nullptr) return false;
        const bool ok = Info(file, 0, 0, 16);
        return AVICLOSE(file) == 0 && ok;
    };
    Compare(state, m, baseline, library);
}

// Iterations: the interleaved rounds whose medians give the counters.
void Manual(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(FileOrder)->Apply(Manual)->Iterations(5);
BENCHMARK(FileOrderWindow)->Apply(Manual)->Iterations(5);
BENCHMARK(StreamByStream)->Apply(Manual)->Iterations(5);
BENCHMARK(Random)->Apply(Manual)->Arg(19200)->Arg(76800)->Iterations(7);
BENCHMARK(OpenIdx1)->Apply(Manual)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
