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
    if (argc == 3 && std::strcmp(argv[1], "--walk") == 0) {
        // Chunk n of every stream, then chunk n + 1: file order in an interleaved file.
        MainAVIHeader header{};
        AVIFILEREC* file = AVIOPEN(argv[2], MMIO_READ, &header, sizeof header);
        if (file == nullptr) return 1;
        std::vector<unsigned char> buffer;
        std::int64_t chunks = 0;
        for (std::int32_t n = 0;; ++n) {
            bool any = false;
            for (std::uint16_t stream = 0; stream < 2; ++stream) {
                std::int32_t length = 0;
                if (AVIGETCHUNKINFO(file, stream, n, &length, nullptr, nullptr) != 1) continue;
                if (length < 0) return 1;
                if (buffer.size() < static_cast<std::size_t>(length)) buffer.resize(length);
                if (AVIGETCHUNK(file, stream, n, buffer.data(), length) != 1) return 1;
                any = true;
                ++chunks;
            }
            if (!any) break;
        }
        AVICLOSE(file);
        return chunks > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
