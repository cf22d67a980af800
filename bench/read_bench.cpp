// Reading speed: every video chunk of a file in order through AVIGETCHUNKINFO
// and AVIGETCHUNK, and every sound chunk through AVIGETSOUND, each against a
// plain sequential read() of the same file in the same run.
//
// The files are built here, at benchmark time, by plain writes:
//
//   RIFF "AVI "
//     LIST "hdrl" { "avih", LIST "strl" { strh vids, strf }, LIST "strl" { strh auds, strf } }
//     LIST "movi" { "00dc" (video bytes), "01wb" (sound bytes), ... N times }
//     "idx1"      2 N entries, offsets relative to the movi type
//
// Other modes, for bench/read_vs_ffmpeg.sh:
//   bench_read --make FILE CHUNKS VIDEO_BYTES SOUND_BYTES   builds a file
//   bench_read --walk FILE                                  reads every chunk of streams 0 and 1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <zebavi40.h>

namespace {

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutFourCC(std::vector<unsigned char>& out, const char* code) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(code[i]));
}
void PutChunk(std::vector<unsigned char>& out, const char* id,
              const std::vector<unsigned char>& data) {
    PutFourCC(out, id);
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}
std::vector<unsigned char> ListOf(const char* type, const std::vector<unsigned char>& body) {
    std::vector<unsigned char> out;
    PutFourCC(out, "LIST");
    PutU32(out, static_cast<std::uint32_t>(body.size() + 4));
    PutFourCC(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Builds the file; false when it cannot be written (or would pass 2 GiB).
bool MakeFile(const std::string& path, std::uint32_t chunks, std::uint32_t videoBytes,
              std::uint32_t soundBytes) {
    const std::uint64_t pair =
        16ull + videoBytes + (videoBytes & 1) + soundBytes + (soundBytes & 1);
    if (pair * chunks + 32ull * chunks + 4096 > 0x7FFFFFFF) return false;

    std::vector<unsigned char> strl0, strl1, body;
    std::vector<unsigned char> strh(56, 0), strf(40, 0), wave(16, 0);
    std::memcpy(strh.data(), "vids", 4);
    PutChunk(strl0, "strh", strh);
    PutChunk(strl0, "strf", strf);
    std::memcpy(strh.data(), "auds", 4);
    PutChunk(strl1, "strh", strh);
    PutChunk(strl1, "strf", wave);
    PutChunk(body, "avih", std::vector<unsigned char>(56, 0));
    const auto s0 = ListOf("strl", strl0), s1 = ListOf("strl", strl1);
    body.insert(body.end(), s0.begin(), s0.end());
    body.insert(body.end(), s1.begin(), s1.end());
    const std::vector<unsigned char> hdrl = ListOf("hdrl", body);

    const std::uint64_t moviSize = 4 + pair * chunks;
    const std::uint64_t idx1Size = 32ull * chunks;
    const std::uint64_t formSize = 4 + hdrl.size() + 8 + moviSize + 8 + idx1Size;
    std::vector<unsigned char> head;
    PutFourCC(head, "RIFF");
    PutU32(head, static_cast<std::uint32_t>(formSize));
    PutFourCC(head, "AVI ");
    head.insert(head.end(), hdrl.begin(), hdrl.end());
    const auto movi = static_cast<std::uint32_t>(head.size() + 8);
    PutFourCC(head, "LIST");
    PutU32(head, static_cast<std::uint32_t>(moviSize));
    PutFourCC(head, "movi");

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, head.data(), head.size());
    std::vector<unsigned char> out, index;
    out.reserve(8u << 20);
    index.reserve(idx1Size);
    std::uint32_t at = movi + 4;
    for (std::uint32_t i = 0; ok && i < chunks; ++i) {
        const std::vector<unsigned char> video(videoBytes, static_cast<unsigned char>(i));
        const std::vector<unsigned char> sound(soundBytes, static_cast<unsigned char>(~i));
        PutFourCC(index, "00dc");
        PutU32(index, 0x10);
        PutU32(index, at - movi);
        PutU32(index, videoBytes);
        PutChunk(out, "00dc", video);
        at += 8 + videoBytes + (videoBytes & 1);
        PutFourCC(index, "01wb");
        PutU32(index, 0);
        PutU32(index, at - movi);
        PutU32(index, soundBytes);
        PutChunk(out, "01wb", sound);
        at += 8 + soundBytes + (soundBytes & 1);
        if (out.size() >= (8u << 20)) {
            ok = WriteAll(fd, out.data(), out.size());
            out.clear();
        }
    }
    ok = ok && WriteAll(fd, out.data(), out.size());
    std::vector<unsigned char> idx1;
    PutFourCC(idx1, "idx1");
    PutU32(idx1, static_cast<std::uint32_t>(idx1Size));
    ok = ok && WriteAll(fd, idx1.data(), idx1.size()) && WriteAll(fd, index.data(), index.size());
    return ::close(fd) == 0 && ok;
}

// One file per shape, built on first use and removed at exit.
struct FileCache {
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::string> files;
    ~FileCache() {
        for (const auto& [shape, path] : files)
            std::remove(path.c_str());
    }
    const std::string& Get(std::uint32_t chunks, std::uint32_t videoBytes,
                           std::uint32_t soundBytes) {
        const auto key = std::make_tuple(chunks, videoBytes, soundBytes);
        auto it = files.find(key);
        if (it != files.end()) return it->second;
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/zebavi-read-bench-" +
                           std::to_string(::getpid()) + "-" + std::to_string(chunks) + "-" +
                           std::to_string(videoBytes) + ".avi";
        if (!MakeFile(path, chunks, videoBytes, soundBytes)) path.clear();
        return files.emplace(key, path).first->second;
    }
};
FileCache g_files;

constexpr std::uint32_t kSoundBytes = 2048;

// The largest chunk count up to `wanted` whose file stays below 2 GiB.
std::uint32_t ChunksThatFit(std::uint32_t wanted, std::uint32_t videoBytes) {
    const std::uint64_t pair = 16ull + 32 + videoBytes + kSoundBytes;
    const std::uint64_t fit = (0x7FFFFFFFull - 4096) / pair;
    return wanted < fit ? wanted : static_cast<std::uint32_t>(fit);
}

std::int64_t FileSize(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    return size;
}

// Baseline: the whole file through read() into a buffer of the given size.
void PlainRead(benchmark::State& state, const std::string& path, std::size_t bufferSize) {
    std::vector<unsigned char> buffer(bufferSize);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::int64_t total = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// Every chunk of one stream, in order, through AVIGETCHUNKINFO + AVIGETCHUNK.
// Returns the bytes read, or -1 on a failure.
std::int64_t WalkStream(AVIFILEREC* file, std::uint16_t stream, std::vector<unsigned char>& buffer,
                        std::int64_t* chunks) {
    std::int64_t total = 0;
    for (std::int32_t n = 0;; ++n) {
        std::int32_t length = 0;
        std::uint32_t flags = 0;
        std::uint16_t kind = 0;
        if (AVIGETCHUNKINFO(file, stream, n, &length, &flags, &kind) != 1) break;
        if (length < 0) return -1;
        if (buffer.size() < static_cast<std::size_t>(length)) buffer.resize(length);
        if (AVIGETCHUNK(file, stream, n, buffer.data(), length) != 1) return -1;
        total += length;
        ++*chunks;
    }
    return total;
}

void GetChunkWalk(benchmark::State& state, const std::string& path) {
    std::vector<unsigned char> buffer;
    std::int64_t chunks = 0;
    for (auto _ : state) {
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
        if (file == nullptr || WalkStream(file, 0, buffer, &chunks) < 0) {
            state.SkipWithError("reading failed");
            break;
        }
        AVICLOSE(file);
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    state.SetItemsProcessed(chunks);
}

// AVIGETSOUND reaches the first 65536 chunks of an id: its ordinal is 16-bit.
void GetSoundWalk(benchmark::State& state, const std::string& path, std::uint32_t soundChunks) {
    const std::uint32_t reachable = soundChunks < 65536 ? soundChunks : 65536;
    std::vector<unsigned char> buffer(kSoundBytes);
    for (auto _ : state) {
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
        if (file == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        for (std::uint32_t n = 0; n < reachable; ++n) {
            if (AVIGETSOUND(file, static_cast<std::uint16_t>(n), 2, AVI_KIND('w', 'b'),
                            buffer.data(), kSoundBytes) != 0) {
                state.SkipWithError("AVIGETSOUND failed");
                break;
            }
        }
        AVICLOSE(file);
    }
    state.SetItemsProcessed(state.iterations() * reachable);
    // The part of the file the walk passes through, to compare with PlainRead.
    state.SetBytesProcessed(state.iterations() * (FileSize(path) / soundChunks * reachable));
}

// The path of the file, or the benchmark is skipped with an error.
const std::string* FileFor(benchmark::State& state, std::uint32_t chunks, std::uint32_t videoBytes,
                           std::uint32_t soundBytes = kSoundBytes) {
    const std::string& path = g_files.Get(chunks, videoBytes, soundBytes);
    if (path.empty()) {
        state.SkipWithError("cannot build the file");
        return nullptr;
    }
    return &path;
}

// Args: video chunk bytes. 100,000 chunk pairs, or as many as fit below 2 GiB.
void BM_PlainRead(benchmark::State& state) {
    const auto video = static_cast<std::uint32_t>(state.range(0));
    if (const std::string* path = FileFor(state, ChunksThatFit(100000, video), video))
        PlainRead(state, *path, static_cast<std::size_t>(state.range(1)));
}
void BM_GetChunkWalk(benchmark::State& state) {
    const auto video = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t chunks = ChunksThatFit(100000, video);
    state.counters["chunks"] = chunks;
    if (const std::string* path = FileFor(state, chunks, video)) GetChunkWalk(state, *path);
}
void BM_GetSoundWalk(benchmark::State& state) {
    const auto video = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t chunks = ChunksThatFit(100000, video);
    if (const std::string* path = FileFor(state, chunks, video)) GetSoundWalk(state, *path, chunks);
}
// Args: chunk count; small chunks (256 bytes of video, 256 of sound), so that
// the per-call cost shows: compare the time per item across counts.
void BM_GetChunkPerCall(benchmark::State& state) {
    const auto chunks = static_cast<std::uint32_t>(state.range(0));
    if (const std::string* path = FileFor(state, chunks, 256, 256)) GetChunkWalk(state, *path);
}

// Chunks of a stream: the first n for which AVIGETCHUNKINFO finds nothing.
std::int32_t CountChunks(AVIFILEREC* file, std::uint16_t stream) {
    std::int64_t low = 0, high = 1; // chunk `low` exists (or low is 0), chunk `high` may not
    while (high <= 0x7FFFFFFF && AVIGETCHUNKINFO(file, stream, static_cast<std::int32_t>(high - 1),
                                                 nullptr, nullptr, nullptr) == 1)
        high *= 2;
    low = high / 2;
    while (low < high) { // the answer lies in [low, high]
        const std::int64_t mid = (low + high) / 2;
        if (AVIGETCHUNKINFO(file, stream, static_cast<std::int32_t>(mid), nullptr, nullptr,
                            nullptr) == 1)
            low = mid + 1;
        else
            high = mid;
    }
    return static_cast<std::int32_t>(low);
}

// Start times of a stream's chunks, in units of 1 / (common rate), from its
// header: dwScale / dwRate per video chunk; for sound (dwSampleSize set) the
// bytes before the chunk over nAvgBytesPerSec of its WAVEFORMATEX.
struct StreamClock {
    std::uint64_t scale = 0, rate = 0; // video: seconds per chunk = scale / rate
    std::uint64_t bytesPerSecond = 0;  // sound
    std::uint64_t bytesBefore = 0;
};

StreamClock ReadClock(AVIFILEREC* file, std::uint16_t stream) {
    AVIStreamHeader strh{};
    std::int32_t headerSize = 0, formatSize = 0, extraSize = 0;
    StreamClock clock;
    if (AVIGETSTREAMHEADER(file, stream, &strh, &headerSize, &formatSize, &extraSize) != 1)
        return clock;
    if (strh.dwSampleSize != 0 && formatSize >= 12) {
        std::vector<unsigned char> format(static_cast<std::size_t>(formatSize));
        if (AVIGETSTREAMFORMAT(file, stream, format.data(), formatSize) == 1)
            clock.bytesPerSecond = format[8] | (format[9] << 8) | (format[10] << 16) |
                                   (std::uint64_t{format[11]} << 24);
    } else {
        clock.scale = strh.dwScale;
        clock.rate = strh.dwRate;
    }
    return clock;
}

// Start time of chunk n as a fraction num / den of a second.
void StartTime(const StreamClock& c, std::int32_t n, std::uint64_t* num, std::uint64_t* den) {
    if (c.bytesPerSecond != 0) {
        *num = c.bytesBefore;
        *den = c.bytesPerSecond;
    } else {
        *num = std::uint64_t(n) * c.scale;
        *den = c.rate != 0 ? c.rate : 1;
    }
}

// Reads every chunk of streams 0 and 1 as a player would, in time order
// (on a tie, stream 0 first): in a file interleaved by time, file order.
// 0 on success.
int WalkInTimeOrder(const char* path) {
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path, MMIO_READ, &header, sizeof header);
    if (file == nullptr) return 1;
    constexpr int kStreams = 2;
    std::int32_t counts[kStreams], next[kStreams] = {};
    StreamClock clocks[kStreams];
    for (int s = 0; s < kStreams; ++s) {
        counts[s] = CountChunks(file, static_cast<std::uint16_t>(s));
        clocks[s] = ReadClock(file, static_cast<std::uint16_t>(s));
    }
    std::vector<unsigned char> buffer;
    int result = 0;
    for (;;) {
        int s = -1;
        std::uint64_t bestNum = 0, bestDen = 1;
        for (int t = 0; t < kStreams; ++t) {
            if (next[t] >= counts[t]) continue;
            std::uint64_t num, den;
            StartTime(clocks[t], next[t], &num, &den);
            if (s < 0 || num * bestDen < bestNum * den) {
                s = t;
                bestNum = num;
                bestDen = den;
            }
        }
        if (s < 0) break;
        const auto stream = static_cast<std::uint16_t>(s);
        std::int32_t length = 0;
        if (AVIGETCHUNKINFO(file, stream, next[s], &length, nullptr, nullptr) != 1 || length < 0) {
            result = 1;
            break;
        }
        if (buffer.size() < static_cast<std::size_t>(length)) buffer.resize(length);
        if (AVIGETCHUNK(file, stream, next[s], buffer.data(), length) != 1) {
            result = 1;
            break;
        }
        clocks[s].bytesBefore += static_cast<std::uint64_t>(length);
        ++next[s];
    }
    AVICLOSE(file);
    return result;
}

} // namespace

// Plain read with a buffer of the chunk size and of 1 MiB.
BENCHMARK(BM_PlainRead)
    ->Args({8192, 8192})
    ->Args({8192, 1 << 20})
    ->Args({65536, 65536})
    ->Args({65536, 1 << 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GetChunkWalk)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetSoundWalk)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetChunkPerCall)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--make") == 0) {
        const auto number = [](const char* text) {
            return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
        };
        return MakeFile(argv[2], number(argv[3]), number(argv[4]), number(argv[5])) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--walk") == 0) return WalkInTimeOrder(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
