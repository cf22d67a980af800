// Several threads at once, each on its own files or bitmaps, with the shared
// tables (memory blocks, chunk-service handles, palettes) and the current
// palette in between. CI runs these tests under ThreadSanitizer as well
// (ctest -R ^Thread in a -DZEBAVI_SANITIZE=thread build): no race may be
// reported, and every thread's results must be those of a run alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <zebavi40.h>

#include "imaging/current_palette.h"
#include "imaging/dib_create.h"
#include "imaging/dib_lock.h"
#include "imaging/stretch.h"
#include "imaging/transfer.h"
#include "platform/base/global_memory.h"
#include "platform/base/memory_test_hooks.h"
#include "platform/display/palette.h"
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/read_walk.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

constexpr int kThreads = 4;

template <typename Body>
void RunThreads(Body body) {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(body, t);
    for (std::thread& thread : threads)
        thread.join();
}

// Writes a two-stream file of `chunks` chunks (as records when interleaved)
// whose bytes depend on `seed`, then reads every chunk back; returns the
// number of chunks that read back as written, or -1 when a call failed.
int WriteAndReadBack(const std::string& path, int seed, int chunks, bool interleaved) {
    MainAVIHeader header{};
    header.dwFlags = interleaved ? AVIF_ISINTERLEAVED : 0;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &header, sizeof header);
    if (file == nullptr) return -1;
    const Bytes strh = StreamHeader("vids");
    if (AVICREATESTREAM(file, strh.bytes(), 56) != 1) return -1;
    if (AVICREATESTREAM(file, strh.bytes(), 56) != 2) return -1;
    for (int i = 0; i < chunks; ++i) {
        const Bytes data = Pattern(static_cast<std::size_t>(100 + i % 50),
                                   static_cast<std::uint8_t>(seed * 31 + i));
        const auto size = static_cast<std::int32_t>(data.size());
        const std::int32_t r =
            interleaved ? AVIWRITERECORD(file, 1, AVI_KIND('d', 'b'), data.bytes(), size, 2,
                                         AVI_KIND('w', 'b'), data.bytes(), size)
                        : AVIWRITETOSTREAM(file, 1, AVI_KIND('d', 'b'), data.bytes(), size);
        if (r != AVI_WRITE_OK) return -1;
    }
    AVICLOSE(file);

    file = AVIOPEN(path.c_str(), MMIO_READ, &header, sizeof header);
    if (file == nullptr) return -1;
    int matching = 0;
    for (int i = 0; i < chunks; ++i) {
        const Bytes data = Pattern(static_cast<std::size_t>(100 + i % 50),
                                   static_cast<std::uint8_t>(seed * 31 + i));
        std::vector<std::uint8_t> back(data.size());
        if (AVIGETCHUNK(file, 0, i, back.data(), static_cast<std::int32_t>(back.size())) == 1 &&
            std::memcmp(back.data(), data.bytes(), back.size()) == 0)
            ++matching;
    }
    AVICLOSE(file);
    return matching;
}

TEST(ThreadSafety, SeparateFilesWrittenAndReadAtOnce) {
    TempDir dir;
    const std::size_t blocks = GlobalBlockCount();
    const std::size_t handles = mmioOpenCount();
    std::atomic<int> results[kThreads];
    RunThreads([&](int t) {
        const std::string path = dir.File("thread" + std::to_string(t) + ".avi");
        results[t] = WriteAndReadBack(path, t, 300, t % 2 == 1);
    });
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t].load(), 300) << "thread " << t;
    EXPECT_EQ(GlobalBlockCount(), blocks);
    EXPECT_EQ(mmioOpenCount(), handles);
}

TEST(ThreadSafety, OneFileReadOnEachThreadAtOnce) {
    // The same file opened once per thread: separate records over one file.
    TempDir dir;
    const std::string path = dir.File("shared.avi");
    ASSERT_EQ(WriteAndReadBack(path, 9, 200, true), 200);
    const Bytes bytes = ReadFile(path);
    std::atomic<int> faults{0};
    RunThreads([&](int) {
        for (int round = 0; round < 5; ++round) {
            const ReadWalk walk = WalkFile(path.c_str(), bytes.bytes(), bytes.size());
            if (!walk.opened || !walk.fault.empty() || walk.chunks < 400) ++faults;
        }
    });
    EXPECT_EQ(faults.load(), 0);
}

HPALETTE GreyPalette(int whiteAt) {
    std::vector<std::uint8_t> record(4 + 4 * 16);
    record[0] = 0x00;
    record[1] = 0x03;
    record[2] = 16;
    for (int i = 0; i < 16; ++i) {
        const auto level = static_cast<std::uint8_t>(i == whiteAt ? 255 : i * 8);
        record[4 + 4 * i] = record[5 + 4 * i] = record[6 + 4 * i] = level;
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
}

// A 64 x 48 8-bit bitmap whose colour table and pixels depend on the seed
// (DibCreate leaves the table as the allocator gave it; the comparisons
// below cover the whole block).
HGLOBAL Bitmap(int seed) {
    HGLOBAL dib = DibCreate(64, 48);
    DibLock lock(dib);
    DibLayout layout{};
    if (!lock.CheckLayout(&layout)) return dib;
    for (std::uint32_t i = sizeof(BITMAPINFOHEADER); i < lock.Size(); ++i)
        lock.Bytes()[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return dib;
}

std::vector<std::uint8_t> Contents(HGLOBAL dib) {
    DibLock lock(dib);
    return std::vector<std::uint8_t>(lock.Bytes(), lock.Bytes() + lock.Size());
}

// Every mode, plain and scaled, from one bitmap into another.
void Transfers(HGLOBAL destination, HGLOBAL source, HPALETTE palette) {
    for (std::uint16_t mode = 0; mode <= XFER_XOR; ++mode) {
        DibCopyRect(destination, static_cast<std::int16_t>(mode * 3 - 5), 2, 40, 30, source, 1, 3,
                    0, palette, mode);
        DibStretchRect(destination, -4, 5, 70, 25, source, 2, 1, 33, 41, palette, mode);
    }
}

TEST(ThreadSafety, ToolkitTransfersOnSeparateBitmapsAtOnce) {
    HPALETTE palette = GreyPalette(15); // shared, only read
    ASSERT_NE(palette, 0u);
    // What each thread must end with: the same work done alone.
    std::vector<std::vector<std::uint8_t>> expected;
    for (int t = 0; t < kThreads; ++t) {
        HGLOBAL destination = Bitmap(t);
        HGLOBAL source = Bitmap(100 + t);
        for (int round = 0; round < 20; ++round)
            Transfers(destination, source, palette);
        expected.push_back(Contents(destination));
        GlobalFree(destination);
        GlobalFree(source);
    }
    std::vector<std::vector<std::uint8_t>> results(kThreads);
    RunThreads([&](int t) {
        HGLOBAL destination = Bitmap(t);
        HGLOBAL source = Bitmap(100 + t);
        for (int round = 0; round < 20; ++round)
            Transfers(destination, source, palette);
        results[t] = Contents(destination);
        GlobalFree(destination);
        GlobalFree(source);
    });
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], expected[t]) << "thread " << t;
    DeleteObject(palette);
}

TEST(ThreadSafety, CurrentPaletteSetAndQueriedFromSeveralThreads) {
    // Palette t holds white at index t: whichever palette is current, the
    // index nearest to white names one of them.
    std::vector<HPALETTE> palettes;
    palettes.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        palettes.push_back(GreyPalette(t));
    std::atomic<int> bad{0};
    RunThreads([&](int t) {
        for (int i = 0; i < 2000; ++i) {
            PaletteSetCurrent(palettes[(t + i) % kThreads]);
            const std::uint32_t index = PaletteNearestIndex(RGB(255, 255, 255));
            if (index >= static_cast<std::uint32_t>(kThreads)) ++bad;
            // Black is index 0 in every palette except the one with white there.
            const std::uint32_t black = PaletteNearestIndex(RGB(0, 0, 0));
            if (black > 1) ++bad;
        }
    });
    EXPECT_EQ(bad.load(), 0);
    PaletteSetCurrent(0);
    EXPECT_EQ(PaletteNearestIndex(RGB(255, 255, 255)), 0u);
    for (HPALETTE palette : palettes)
        DeleteObject(palette);
}

} // namespace

} // namespace zebavi::test
