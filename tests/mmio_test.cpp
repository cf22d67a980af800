// RIFF chunk services: the guarantees the AVI code and hosts rely on. Opening
// and seeking; reads and writes that stay exact however they mix; few system
// calls for the byte counts moved (the buffer window's size is the
// implementation's choice, so no test states it); chunk creation and search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

class Mmio : public ::testing::Test {
  protected:
    HMMIO OpenWith(const Bytes& bytes, std::uint32_t flags = MMIO_READ) {
        WriteFile(path_, bytes);
        return mmioOpen(path_.c_str(), nullptr, flags);
    }
    TempDir dir_;
    std::string path_ = dir_.File("riff.bin");
};

using MmioTransfer = Mmio;
using MmioSystemCalls = Mmio;
using MmioChunks = Mmio;

// Sequential transfers are measured against this: each system call moves
// 64 KiB or more on average, whatever the size of the pieces a host moves.
constexpr std::uint64_t kBytesPerSystemCall = 64 * 1024;
// A read straight into the caller's buffer brings the bytes after it into the
// window in the same call; Windows has no scatter read for buffered files and
// takes a second call for them.
#ifdef _WIN32
constexpr std::uint64_t kCallsPerDirectRead = 2;
#else
constexpr std::uint64_t kCallsPerDirectRead = 1;
#endif

// Opening and seeking.

TEST_F(Mmio, OpenFlagsChooseAccess) {
    EXPECT_EQ(mmioOpen(dir_.File("missing").c_str(), nullptr, MMIO_READ), nullptr);
    HMMIO created = mmioOpen(path_.c_str(), nullptr, MMIO_WRITE | MMIO_CREATE);
    ASSERT_NE(created, nullptr);
    char byte = 'x';
    EXPECT_EQ(mmioRead(created, &byte, 1), -1); // write only
    EXPECT_EQ(mmioWrite(created, "abc", 3), 3);
    EXPECT_EQ(mmioClose(created, 0), 0u);

    HMMIO reader = mmioOpen(path_.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(mmioWrite(reader, "z", 1), -1); // read only
    char text[4] = {};
    EXPECT_EQ(mmioRead(reader, text, 4), 3); // less at the end of the file
    EXPECT_STREQ(text, "abc");
    mmioClose(reader, 0);

    EXPECT_EQ(mmioOpen(path_.c_str(), nullptr, MMIO_DELETE), nullptr);
    EXPECT_EQ(mmioOpen(path_.c_str(), nullptr, MMIO_READ), nullptr);       // deleted
    EXPECT_EQ(mmioOpen(dir_.path().c_str(), nullptr, MMIO_READ), nullptr); // a folder
}

TEST_F(Mmio, SeekLimitsAndEnd) {
    HMMIO file = OpenWith(Pattern(100), MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_END), 100);
    EXPECT_EQ(mmioSeek(file, -1, MMIO_SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(file, 10, MMIO_SEEK_SET), 10);
    EXPECT_EQ(mmioSeek(file, 5, MMIO_SEEK_CUR), 15);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 15);
    EXPECT_EQ(mmioSeek(file, 0x7FFFFFFF, MMIO_SEEK_SET), 0x7FFFFFFF);
    EXPECT_EQ(mmioSeek(file, 1, MMIO_SEEK_CUR), -1); // past 2^31 - 1
    EXPECT_EQ(mmioWrite(file, "a", 1), -1);          // would pass the limit
    // Seeking past the end and writing leaves zeros in between.
    EXPECT_EQ(mmioSeek(file, 200, MMIO_SEEK_SET), 200);
    EXPECT_EQ(mmioWrite(file, "end", 3), 3);
    mmioClose(file, 0);
    const Bytes bytes = ReadFile(path_);
    ASSERT_EQ(bytes.size(), 203u);
    EXPECT_EQ(bytes.data[99], 99);
    for (int i = 100; i < 200; ++i)
        ASSERT_EQ(bytes.data[i], 0) << "at " << i;
}

// Reads and writes: exact whatever their sizes and order.

// A host reading a format of size 0 passes a null buffer: nothing is copied,
// the result is 0 and the position stays, inside a buffer window filled by
// writing and inside one filled by reading.
TEST_F(MmioTransfer, ZeroBytesWithANullBufferMoveNothing) {
    HMMIO file = OpenWith(Bytes{}, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    const unsigned char bytes[3] = {1, 2, 3};
    ASSERT_EQ(mmioWrite(file, bytes, 3), 3);
    EXPECT_EQ(mmioWrite(file, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 3);
    ASSERT_EQ(mmioSeek(file, 1, MMIO_SEEK_SET), 1);
    EXPECT_EQ(mmioRead(file, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 1);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(ReadFile(path_).data, (std::vector<std::uint8_t>{1, 2, 3}));

    HMMIO reader = mmioOpen(path_.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(reader, nullptr);
    unsigned char byte = 0;
    ASSERT_EQ(mmioRead(reader, &byte, 1), 1); // the window now holds the file
    EXPECT_EQ(mmioRead(reader, nullptr, 0), 0);
    EXPECT_EQ(mmioSeek(reader, 0, MMIO_SEEK_CUR), 1);
    mmioClose(reader, 0);
}

// A large read past the end of the file gives what is there; reads and
// writes after it see the file as it is.
TEST_F(MmioTransfer, ShortAtTheEndAndExactAfterWrites) {
    const Bytes content = Pattern(100000);
    HMMIO h = OpenWith(content, MMIO_READWRITE);
    ASSERT_NE(h, nullptr);
    std::vector<std::uint8_t> buffer(200000);
    ASSERT_EQ(mmioSeek(h, 60000, MMIO_SEEK_SET), 60000);
    EXPECT_EQ(mmioRead(h, buffer.data(), 50000), 40000);
    EXPECT_EQ(std::memcmp(buffer.data(), content.bytes() + 60000, 40000), 0);
    EXPECT_EQ(mmioRead(h, buffer.data(), 40000), 0);

    // The bytes after a large read may be held in memory; a write there
    // reaches both the following reads and the file.
    ASSERT_EQ(mmioSeek(h, 0, MMIO_SEEK_SET), 0);
    ASSERT_EQ(mmioRead(h, buffer.data(), 40000), 40000);
    ASSERT_EQ(mmioWrite(h, "abcd", 4), 4);
    ASSERT_EQ(mmioSeek(h, 0, MMIO_SEEK_SET), 0);
    ASSERT_EQ(mmioRead(h, buffer.data(), 50000), 50000);
    EXPECT_EQ(std::memcmp(buffer.data(), content.bytes(), 40000), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + 40000, "abcd", 4), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + 40004, content.bytes() + 40004, 9996), 0);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    Bytes expected = content;
    std::memcpy(expected.data.data() + 40000, "abcd", 4);
    EXPECT_EQ(ReadFile(path_).data, expected.data);
}

// Random reads, writes and seeks on one handle stay exact: compared with a
// plain model of the file, and with the bytes on disk after closing.
// Positioned reads keep what they read near by for the next ones; a write
// there, then reading far away (the window moves), then reading it again
// gives the written bytes, and the file has them.
TEST_F(MmioTransfer, PositionedReadsSeeWhatWasWrittenSince) {
    HMMIO file = OpenWith(Pattern(2 * 1024 * 1024), MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    std::uint8_t before[16] = {}, after[16] = {}, far[64] = {};
    const std::int64_t at = 100000;
    ASSERT_EQ(mmioReadAt64(file, at, before, 16), 16);
    ASSERT_EQ(mmioSeek64(file, at, MMIO_SEEK_SET), at);
    ASSERT_EQ(mmioWrite(file, "written", 7), 7);
    ASSERT_EQ(mmioSeek64(file, 1500000, MMIO_SEEK_SET), 1500000);
    ASSERT_EQ(mmioRead(file, far, 64), 64);
    ASSERT_EQ(mmioReadAt64(file, at, after, 16), 16);
    EXPECT_EQ(std::memcmp(after, "written", 7), 0);
    EXPECT_EQ(std::memcmp(after + 7, before + 7, 9), 0);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(std::memcmp(ReadFile(path_).bytes() + at, "written", 7), 0);
}

TEST_F(MmioTransfer, MixedReadsWritesAndSeeksMatchTheBytesOnDisk) {
    std::mt19937 random(12345);
    std::vector<std::uint8_t> model = Pattern(300000).data;
    HMMIO file = OpenWith(Bytes{}, MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(mmioWrite(file, model.data(), static_cast<std::int32_t>(model.size())),
              static_cast<std::int32_t>(model.size()));
    std::int64_t position = static_cast<std::int64_t>(model.size());
    const int sizes[] = {1, 3, 8, 100, 4096, 70000, 300000};
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(random() % 3);
        const int size = sizes[random() % 7];
        if (op == 0) {
            position = random() % (model.size() + 1000);
            ASSERT_EQ(mmioSeek(file, static_cast<std::int32_t>(position), MMIO_SEEK_SET), position);
        } else if (op == 1) {
            std::vector<std::uint8_t> got(size);
            const std::int32_t n = mmioRead(file, got.data(), size);
            const std::int64_t expected =
                std::max<std::int64_t>(0, std::min<std::int64_t>(size, model.size() - position));
            ASSERT_EQ(n, expected) << "step " << step;
            ASSERT_EQ(std::memcmp(got.data(), model.data() + position, n), 0) << "step " << step;
            position += n;
        } else {
            std::vector<std::uint8_t> data(size);
            for (auto& b : data)
                b = static_cast<std::uint8_t>(random());
            ASSERT_EQ(mmioWrite(file, data.data(), size), size);
            if (position + size > static_cast<std::int64_t>(model.size()))
                model.resize(position + size, 0);
            std::memcpy(model.data() + position, data.data(), size);
            position += size;
        }
    }
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_EQ(ReadFile(path_).data, model);
}

// System calls: what sequential and chunked access costs.

// A file written from its start, then read back from its start, in pieces of
// several sizes (none a power of two but the single byte): both take few
// system calls for the bytes moved, and the bytes read are the bytes written.
TEST_F(MmioSystemCalls, SequentialWritesAndReadsMoveManyBytesPerCall) {
    const Bytes data = Pattern(1024 * 1024 + 1000, 11);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3000}, std::size_t{8200}, std::size_t{100000}}) {
        HMMIO writer = OpenWith(Bytes{}, MMIO_WRITE | MMIO_CREATE);
        ASSERT_NE(writer, nullptr);
        std::uint64_t before = mmioSystemCallCount(writer);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto n = static_cast<std::int32_t>(std::min(piece, data.size() - at));
            ASSERT_EQ(mmioWrite(writer, data.bytes() + at, n), n) << "pieces of " << piece;
        }
        EXPECT_LE(mmioSystemCallCount(writer) - before, data.size() / kBytesPerSystemCall)
            << "pieces of " << piece;
        ASSERT_EQ(mmioClose(writer, 0), 0u);
        EXPECT_EQ(ReadFile(path_).data, data.data) << "pieces of " << piece;

        HMMIO reader = mmioOpen(path_.c_str(), nullptr, MMIO_READ);
        ASSERT_NE(reader, nullptr);
        before = mmioSystemCallCount(reader);
        std::vector<std::uint8_t> got(data.size());
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto n = static_cast<std::int32_t>(std::min(piece, data.size() - at));
            ASSERT_EQ(mmioRead(reader, got.data() + at, n), n) << "pieces of " << piece;
        }
        EXPECT_LE(mmioSystemCallCount(reader) - before,
                  kCallsPerDirectRead * data.size() / kBytesPerSystemCall)
            << "pieces of " << piece;
        mmioClose(reader, 0);
        EXPECT_EQ(got, data.data) << "pieces of " << piece;
    }
}

// A size field settled behind the writing (a list longer than any window) is
// patched with one system call at most, and the bytes held for writing stay
// where they were: the next append costs no system call.
TEST_F(MmioSystemCalls, SettlingALongChunkKeepsTheWritingInPlace) {
    HMMIO file = OpenWith(Bytes{}, MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    const Bytes data = Pattern(4 * 1024 * 1024 + 1000, 3);
    MMCKINFO list{};
    list.fccType = MakeFourCC('r', 'e', 'c', ' ');
    ASSERT_EQ(mmioCreateChunk(file, &list, MMIO_CREATELIST), 0u);
    constexpr std::size_t kPiece = 10000;
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
        const auto n = static_cast<std::int32_t>(std::min(kPiece, data.size() - at));
        ASSERT_EQ(mmioWrite(file, data.bytes() + at, n), n);
    }
    const std::uint64_t before = mmioSystemCallCount(file);
    ASSERT_EQ(mmioAscend(file, &list, 0), 0u);
    EXPECT_LE(mmioSystemCallCount(file) - before, 1u);
    const std::uint64_t settled = mmioSystemCallCount(file);
    const unsigned char tail[3] = {7, 8, 9};
    ASSERT_EQ(mmioWrite(file, tail, 3), 3);
    EXPECT_EQ(mmioSystemCallCount(file), settled);
    // Read back through the same handle, then on disk.
    const std::uint32_t expected = 4 + static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(mmioSeek(file, 4, MMIO_SEEK_SET), 4);
    unsigned char size[4] = {};
    ASSERT_EQ(mmioRead(file, size, 4), 4);
    EXPECT_EQ(Bytes({size[0], size[1], size[2], size[3]}).U32At(0), expected);
    ASSERT_EQ(mmioClose(file, 0), 0u);
    const Bytes bytes = ReadFile(path_);
    ASSERT_EQ(bytes.size(), 12 + data.size() + 3);
    EXPECT_EQ(bytes.FourCCAt(0), "LIST");
    EXPECT_EQ(bytes.U32At(4), expected);
    EXPECT_EQ(bytes.FourCCAt(8), "rec ");
    EXPECT_TRUE(std::equal(data.data.begin(), data.data.end(), bytes.data.begin() + 12));
    EXPECT_EQ(bytes.data[12 + data.size() + 2], 9);
}

// Reading one byte brings in the page it lies on: a read anywhere on the
// same page before it costs no system call. Past the end there is nothing.
TEST_F(MmioSystemCalls, AReadBringsInItsWholePage) {
    const Bytes content = Pattern(10000, 3);
    WriteFile(path_, content);
    const struct {
        std::int32_t first, then;
    } cases[] = {{4097, 4096}, {4095, 0}, {9999, 8192}, {0, 4095}};
    for (const auto& c : cases) {
        HMMIO h = mmioOpen(path_.c_str(), nullptr, MMIO_READ);
        ASSERT_NE(h, nullptr);
        std::uint8_t byte = 0;
        ASSERT_EQ(mmioSeek(h, c.first, MMIO_SEEK_SET), c.first);
        ASSERT_EQ(mmioRead(h, &byte, 1), 1) << "at " << c.first;
        EXPECT_EQ(byte, content.data[static_cast<std::size_t>(c.first)]) << "at " << c.first;
        const std::uint64_t before = mmioSystemCallCount(h);
        ASSERT_EQ(mmioSeek(h, c.then, MMIO_SEEK_SET), c.then);
        ASSERT_EQ(mmioRead(h, &byte, 1), 1) << "at " << c.then << " after " << c.first;
        EXPECT_EQ(byte, content.data[static_cast<std::size_t>(c.then)]) << "at " << c.then;
        EXPECT_EQ(mmioSystemCallCount(h), before) << "at " << c.then << " after " << c.first;
        mmioClose(h, 0);
    }
    HMMIO h = mmioOpen(path_.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    for (std::int32_t at : {10000, 10001, 12287, 12288, 20000}) {
        std::uint8_t byte = 0;
        ASSERT_EQ(mmioSeek(h, at, MMIO_SEEK_SET), at);
        EXPECT_EQ(mmioRead(h, &byte, 1), 0) << "at " << at;
    }
    std::vector<std::uint8_t> tail(600);
    ASSERT_EQ(mmioSeek(h, 9500, MMIO_SEEK_SET), 9500);
    EXPECT_EQ(mmioRead(h, tail.data(), 600), 500);
    EXPECT_EQ(std::memcmp(tail.data(), content.bytes() + 9500, 500), 0);
    mmioClose(h, 0);
}

TEST_F(MmioSystemCalls, WalkingManyChunksTakesFewSystemCalls) {
    std::vector<Bytes> chunks;
    chunks.reserve(5000);
    for (int i = 0; i < 5000; ++i)
        chunks.push_back(Chunk("00dc", Pattern(100 + i % 7)));
    HMMIO h = OpenWith(List("movi", chunks));
    ASSERT_NE(h, nullptr);
    MMCKINFO movi{};
    ASSERT_EQ(mmioDescend(h, &movi, nullptr, 0), 0u);
    const std::uint64_t before = mmioSystemCallCount(h);
    int count = 0;
    MMCKINFO ck{};
    while (mmioDescend(h, &ck, &movi, 0) == 0) {
        ++count;
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
    }
    EXPECT_EQ(count, 5000);
    EXPECT_LT(mmioSystemCallCount(h) - before, 20u);
    mmioClose(h, 0);
    EXPECT_EQ(mmioOpenCount(), 0u);
}

// Chunks of 64 KiB (odd-sized every other time), each followed by a small
// one: a walk that reads every large chunk whole costs at most one system
// call per large chunk (the data straight to the caller, the next header
// with it), and every byte read is the file's.
TEST_F(MmioSystemCalls, WalkOfLargeChunksIsExactWithOneSystemCallAtMostEach) {
    constexpr int kChunks = 40;
    std::vector<Bytes> chunks;
    chunks.reserve(2 * kChunks);
    for (int i = 0; i < kChunks; ++i) {
        chunks.push_back(Chunk("00dc", Pattern(65536 + (i & 1), static_cast<std::uint8_t>(i))));
        chunks.push_back(Chunk("01wb", Pattern(2048, static_cast<std::uint8_t>(100 + i))));
    }
    HMMIO h = OpenWith(List("movi", chunks));
    ASSERT_NE(h, nullptr);
    MMCKINFO movi{};
    ASSERT_EQ(mmioDescend(h, &movi, nullptr, 0), 0u);
    const std::uint64_t before = mmioSystemCallCount(h);
    std::vector<std::uint8_t> buffer(65537);
    for (int i = 0; i < kChunks; ++i) {
        MMCKINFO ck{};
        ck.ckid = MakeFourCC('0', '0', 'd', 'c');
        ASSERT_EQ(mmioDescend(h, &ck, &movi, MMIO_FINDCHUNK), 0u) << "chunk " << i;
        const auto size = static_cast<std::int32_t>(ck.cksize);
        ASSERT_EQ(mmioRead(h, buffer.data(), size), size);
        ASSERT_EQ(std::memcmp(buffer.data(), chunks[2 * i].bytes() + 8, ck.cksize), 0)
            << "chunk " << i;
        ASSERT_EQ(mmioAscend(h, &ck, 0), 0u);
    }
    EXPECT_LE(mmioSystemCallCount(h) - before, kChunks + 2u);
    mmioClose(h, 0);
}

// A data chunk read at an index's offset (mmioReadChunk64) against the seek,
// descent and read it stands for, on two copies of one file: the same
// result, the same bytes and the same position after every call, in any
// order of calls, with writes and positioned reads (mmioReadAt64, against a
// model of the file) in between on a file open for both.
namespace {

struct ChunkAt {
    std::int64_t offset;
    FOURCC id;
};

// The general path the call is documented as.
// mmioReadChunk64's outcome as ReadChunkTheLongWay gives it.
std::int32_t Flat(const ChunkReadOutcome& read) {
    switch (read.result) {
    case ChunkReadResult::kCannotSeek:
        return -1;
    case ChunkReadResult::kNoSuchChunk:
        return -2;
    case ChunkReadResult::kRead:
        break;
    }
    return read.count;
}

std::int32_t ReadChunkTheLongWay(HMMIO file, std::int64_t offset, FOURCC id, void* buffer,
                                 std::int32_t count) {
    if (mmioSeek64(file, offset, MMIO_SEEK_SET) < 0) return -1;
    MMCKINFO64 chunk{};
    if (mmioDescend64(file, &chunk, nullptr, 0) != 0 || chunk.ckid != id) return -2;
    if (count < 0) return 0;
    return std::max(mmioRead(file, buffer, count), 0);
}

} // namespace

TEST_F(MmioChunks, ReadChunkAtAnOffsetIsTheSeekDescentAndReadItStandsFor) {
    // Large and small, odd and even chunks, a list among them, and the end
    // of the file inside the last one.
    std::vector<Bytes> parts;
    std::vector<ChunkAt> chunks;
    std::int64_t at = 0;
    const std::uint32_t sizes[] = {19200, 4096, 7, 65537, 100, 40000, 1, 300000, 2, 33000};
    for (int round = 0; round < 6; ++round) {
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const char* id = i % 2 == 0 ? "00dc" : "01wb";
            const auto seed = static_cast<std::uint8_t>(round * 16 + i);
            parts.push_back(Chunk(id, Pattern(sizes[i], seed)));
            chunks.push_back({at, MakeFourCC(id[0], id[1], id[2], id[3])});
            at += static_cast<std::int64_t>(parts.back().data.size());
        }
        parts.push_back(List("rec ", {Chunk("00dc", Pattern(10, 1))}));
        chunks.push_back({at, MakeFourCC('0', '0', 'd', 'c')}); // a list stands there
        at += static_cast<std::int64_t>(parts.back().data.size());
    }
    Bytes file;
    for (const Bytes& part : parts)
        file.data.insert(file.data.end(), part.data.begin(), part.data.end());
    Bytes cut = ChunkDeclared("00dc", 5000, Pattern(100, 9));
    chunks.push_back({at, MakeFourCC('0', '0', 'd', 'c')});
    file.data.insert(file.data.end(), cut.data.begin(), cut.data.end());

    for (const std::uint32_t access : {std::uint32_t{MMIO_READ}, std::uint32_t{MMIO_READWRITE}}) {
        const std::string fastPath = dir_.File("fast.bin"), longPath = dir_.File("long.bin");
        WriteFile(fastPath, file);
        WriteFile(longPath, file);
        HMMIO fast = mmioOpen(fastPath.c_str(), nullptr, access);
        HMMIO slow = mmioOpen(longPath.c_str(), nullptr, access);
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(slow, nullptr);
        std::mt19937 random(3);
        std::vector<std::uint8_t> got(400000), want(400000);
        std::vector<std::uint8_t> model = file.data; // the file as the program sees it
        for (int step = 0; step < 3000; ++step) {
            // A positioned read between the others, near the last one or
            // anywhere: the bytes of the model, whatever buffer serves it.
            if (random() % 4 == 0) {
                const std::int64_t last = mmioSeek64(fast, 0, MMIO_SEEK_CUR);
                const std::int64_t at =
                    random() % 2 ? std::max<std::int64_t>(0, last - 20000 + random() % 40000)
                                 : static_cast<std::int64_t>(random() % model.size());
                const auto count = static_cast<std::int32_t>(1 + random() % 12000);
                const std::int64_t left = static_cast<std::int64_t>(model.size()) - at;
                const auto expected =
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, count));
                ASSERT_EQ(mmioReadAt64(fast, at, got.data(), count), expected) << "step " << step;
                ASSERT_EQ(
                    std::memcmp(got.data(), model.data() + at, static_cast<std::size_t>(expected)),
                    0)
                    << "step " << step;
            }
            // Runs in file order, jumps, repeats, wrong ids, odd offsets.
            const std::size_t which = step % 50 < 25
                                          ? static_cast<std::size_t>(step) % chunks.size()
                                          : random() % chunks.size();
            ChunkAt chunk = chunks[which];
            if (random() % 17 == 0) chunk.id = MakeFourCC('0', '2', 'w', 'b');
            if (random() % 23 == 0) chunk.offset += random() % 9;
            if (random() % 97 == 0) chunk.offset = static_cast<std::int64_t>(file.data.size()) + 1;
            const std::int32_t counts[] = {0, 1, 8, 100, 4096, 19200, 40000, 65537, 300001, -1};
            const std::int32_t count = counts[random() % std::size(counts)];
            const std::int32_t a =
                Flat(mmioReadChunk64(fast, chunk.offset, chunk.id, got.data(), count));
            const std::int32_t b =
                ReadChunkTheLongWay(slow, chunk.offset, chunk.id, want.data(), count);
            ASSERT_EQ(a, b) << "step " << step;
            if (a > 0) {
                ASSERT_EQ(std::memcmp(got.data(), want.data(), static_cast<std::size_t>(a)), 0)
                    << "step " << step;
            }
            ASSERT_EQ(mmioSeek64(fast, 0, MMIO_SEEK_CUR), mmioSeek64(slow, 0, MMIO_SEEK_CUR))
                << "step " << step;
            if (access == MMIO_READWRITE && random() % 3 == 0) {
                // A write near the last read or anywhere: what is read
                // after it includes it, and the file keeps it.
                const std::int64_t last = mmioSeek64(fast, 0, MMIO_SEEK_CUR);
                const std::int64_t where =
                    random() % 2 ? std::max<std::int64_t>(0, last - 40000 + random() % 60000)
                                 : static_cast<std::int64_t>(random() % file.data.size());
                const Bytes bytes = Pattern(1 + random() % 3000, static_cast<std::uint8_t>(step));
                const auto n = static_cast<std::int32_t>(bytes.data.size());
                ASSERT_EQ(mmioSeek64(fast, where, MMIO_SEEK_SET), where);
                ASSERT_EQ(mmioSeek64(slow, where, MMIO_SEEK_SET), where);
                ASSERT_EQ(mmioWrite(fast, bytes.bytes(), n), mmioWrite(slow, bytes.bytes(), n));
                if (model.size() < static_cast<std::size_t>(where) + bytes.data.size())
                    model.resize(static_cast<std::size_t>(where) + bytes.data.size(), 0);
                std::copy(bytes.data.begin(), bytes.data.end(), model.begin() + where);
            }
        }
        EXPECT_EQ(mmioClose(fast, 0), 0u);
        EXPECT_EQ(mmioClose(slow, 0), 0u);
        EXPECT_EQ(ReadFile(fastPath).data, ReadFile(longPath).data);
    }
}

// A scan of chunk headers gives what descents and ascents in turn would find,
// and stops where they would meet a list, the parent's end or the file's.
TEST_F(MmioChunks, ScanOfHeadersIsTheDescentsAndAscentsItReplaces) {
    std::vector<Bytes> parts;
    parts.reserve(704);
    for (int i = 0; i < 700; ++i) // past one batch of a walk and one window
        parts.push_back(Chunk(i % 3 ? "01wb" : "00dc", Pattern(i % 5 == 0 ? 1001 : i % 7)));
    parts.push_back(List("rec ", {Chunk("00dc", Pattern(3))}));
    parts.push_back(Chunk("02wb", Pattern(5)));
    parts.push_back(ChunkDeclared("00dc", 0x7FFFFFF0, Pattern(4))); // runs past the end
    parts.push_back(Chunk("03wb", Pattern(2)));
    Bytes file;
    for (const Bytes& part : parts)
        file.data.insert(file.data.end(), part.data.begin(), part.data.end());
    file.data.resize(file.data.size() - 3); // a header cut by the end of the file
    std::uint64_t cutHeader = 4;            // a parent that ends inside a header
    for (int i = 0; i < 150; ++i)
        cutHeader += parts[static_cast<std::size_t>(i)].data.size();
    for (const std::uint64_t parentEnd : {std::uint64_t{0}, cutHeader}) {
        int listsMet = 0;
        HMMIO scan = OpenWith(file);
        HMMIO walk = mmioOpen(path_.c_str(), nullptr, MMIO_READ);
        ASSERT_NE(scan, nullptr);
        ASSERT_NE(walk, nullptr);
        MMCKINFO64 parent{};
        parent.cksize = static_cast<std::uint32_t>(parentEnd);
        const MMCKINFO64* within = parentEnd != 0 ? &parent : nullptr;
        for (int round = 0; round < 6; ++round) {
            ChunkHeader headers[300];
            const std::size_t found = mmioScanChunks64(scan, within, headers, 300);
            for (std::size_t i = 0; i < found; ++i) {
                MMCKINFO64 ck{};
                ASSERT_EQ(mmioDescend64(walk, &ck, within, 0), 0u) << i;
                EXPECT_NE(headers[i].ckid, FOURCC_LIST) << i; // lists end a scan
                EXPECT_EQ(headers[i].ckid, ck.ckid) << i;
                EXPECT_EQ(headers[i].cksize, ck.cksize) << i;
                EXPECT_EQ(headers[i].offset + 8, ck.qwDataOffset) << i;
                ASSERT_EQ(mmioAscend64(walk, &ck), 0u);
            }
            ASSERT_EQ(mmioSeek64(scan, 0, MMIO_SEEK_CUR), mmioSeek64(walk, 0, MMIO_SEEK_CUR));
            if (found == 300) continue;
            // What ended the scan: a list the descent enters, or nothing.
            MMCKINFO64 ck{};
            const unsigned result = mmioDescend64(walk, &ck, within, 0);
            if (result != 0) break;
            EXPECT_EQ(ck.ckid, FOURCC_LIST);
            ++listsMet;
            ASSERT_EQ(mmioDescend64(scan, &ck, within, 0), 0u);
            ASSERT_EQ(mmioAscend64(scan, &ck), 0u);
            ASSERT_EQ(mmioAscend64(walk, &ck), 0u);
        }
        EXPECT_EQ(listsMet, parentEnd == 0 ? 1 : 0);
        EXPECT_EQ(mmioScanChunks64(scan, within, nullptr, 1), 0u);
        mmioClose(scan, 0);
        mmioClose(walk, 0);
    }
}

// Chunks read at their offsets out of order cost one system call each for
// header and data (Windows: two), whatever their size; read in file order,
// chunks smaller than the window go through it.
TEST_F(MmioSystemCalls, ChunksReadAtTheirOffsetsTakeOneCallEachOutOfOrder) {
    std::vector<Bytes> parts;
    std::vector<std::int64_t> offsets;
    std::int64_t at = 0;
    for (int i = 0; i < 200; ++i) {
        parts.push_back(Chunk(i % 2 ? "01wb" : "00dc",
                              Pattern(i % 2 ? 4096 : 19200, static_cast<std::uint8_t>(i))));
        offsets.push_back(at);
        at += static_cast<std::int64_t>(parts.back().data.size());
    }
    Bytes file;
    for (const Bytes& part : parts)
        file.data.insert(file.data.end(), part.data.begin(), part.data.end());
    HMMIO h = OpenWith(file);
    ASSERT_NE(h, nullptr);
    std::vector<std::uint8_t> buffer(19200);
    const auto read = [&](int i) {
        const std::int32_t size = i % 2 ? 4096 : 19200;
        const FOURCC id = i % 2 ? MakeFourCC('0', '1', 'w', 'b') : MakeFourCC('0', '0', 'd', 'c');
        ASSERT_EQ(Flat(mmioReadChunk64(h, offsets[i], id, buffer.data(), size)), size)
            << "chunk " << i;
        ASSERT_EQ(std::memcmp(buffer.data(), parts[i].bytes() + 8, static_cast<std::size_t>(size)),
                  0)
            << "chunk " << i;
    };
    // Every other chunk from the end backwards: none continues the last.
    std::uint64_t before = mmioSystemCallCount(h);
    for (int i = 198; i >= 0; i -= 2)
        read(i);
    EXPECT_LE(mmioSystemCallCount(h) - before, 100 * kCallsPerDirectRead);
    // All of them in file order.
    before = mmioSystemCallCount(h);
    for (int i = 0; i < 200; ++i)
        read(i);
    EXPECT_LE(mmioSystemCallCount(h) - before,
              kCallsPerDirectRead * (file.data.size() / kBytesPerSystemCall + 2));
    mmioClose(h, 0);
}

// Chunks: creating, settling and finding them.

TEST_F(MmioChunks, CreateAndAscendSettleSizesAndPadOddData) {
    HMMIO file = OpenWith(Bytes{}, MMIO_WRITE | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff{};
    riff.fccType = MakeFourCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), 0u);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    MMCKINFO odd{};
    odd.ckid = MakeFourCC('o', 'd', 'd', ' ');
    ASSERT_EQ(mmioCreateChunk(file, &odd, 0), 0u);
    EXPECT_EQ(odd.dwDataOffset, 20u);
    ASSERT_EQ(mmioWrite(file, "abc", 3), 3);
    ASSERT_EQ(mmioAscend(file, &odd, 0), 0u);
    EXPECT_EQ(odd.cksize, 3u);
    EXPECT_EQ(mmioSeek(file, 0, MMIO_SEEK_CUR), 24); // rounded up to even
    // A seek forward before the ascent enlarges the chunk.
    MMCKINFO gap{};
    gap.ckid = MakeFourCC('g', 'a', 'p', ' ');
    gap.cksize = 10; // declared size, rewritten since it differs
    ASSERT_EQ(mmioCreateChunk(file, &gap, 0), 0u);
    mmioSeek(file, 6, MMIO_SEEK_CUR);
    ASSERT_EQ(mmioAscend(file, &gap, 0), 0u);
    ASSERT_EQ(mmioAscend(file, &riff, 0), 0u);
    mmioClose(file, 0);

    const Bytes expected =
        Riff("TEST", {Chunk("odd ", Bytes::Text("abc")), Chunk("gap ", Bytes::Zeros(6))});
    EXPECT_EQ(ReadFile(path_).data, expected.data);
}

TEST_F(MmioChunks, DescendFindsChunksListsAndFormsAndStopsAtTheParentEnd) {
    const Bytes file =
        Riff("AVI ", {Chunk("JUNK", Bytes::Zeros(3)), List("hdrl", {Chunk("avih", Pattern(5))}),
                      Chunk("odd1", Pattern(1)), List("movi", {})});
    HMMIO h = OpenWith(Bytes(file).Append(Chunk("tail", Pattern(2))));
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = MakeFourCC('A', 'V', 'I', ' ');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(riff.cksize, file.size() - 8);
    EXPECT_EQ(mmioSeek(h, 0, MMIO_SEEK_CUR), 12);

    MMCKINFO list{};
    list.fccType = MakeFourCC('m', 'o', 'v', 'i');
    ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), 0u); // passes JUNK's fill byte
    EXPECT_EQ(list.ckid, FOURCC_LIST);
    EXPECT_EQ(list.cksize, 4u);
    ASSERT_EQ(mmioAscend(h, &list, 0), 0u);

    // "tail" lies after the form: not found inside it, found without a parent.
    MMCKINFO tail{};
    tail.ckid = MakeFourCC('t', 'a', 'i', 'l');
    EXPECT_NE(mmioDescend(h, &tail, &riff, MMIO_FINDCHUNK), 0u);
    mmioSeek(h, 12, MMIO_SEEK_SET);
    EXPECT_EQ(mmioDescend(h, &tail, nullptr, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(tail.cksize, 2u);

    // A search does not enter lists: avih is inside hdrl.
    mmioSeek(h, 12, MMIO_SEEK_SET);
    MMCKINFO avih{};
    avih.ckid = MakeFourCC('a', 'v', 'i', 'h');
    EXPECT_NE(mmioDescend(h, &avih, &riff, MMIO_FINDCHUNK), 0u);
    mmioClose(h, 0);
}

TEST_F(MmioChunks, DescendFailsOnHeadersCutShort) {
    // Seven bytes: no whole header.
    HMMIO h = OpenWith(Bytes{'R', 'I', 'F', 'F', 4, 0, 0});
    MMCKINFO ck{};
    EXPECT_NE(mmioDescend(h, &ck, nullptr, 0), 0u);
    mmioClose(h, 0);
    // A LIST header without its type.
    h = OpenWith(Bytes().FourCC("LIST").U32(4));
    EXPECT_NE(mmioDescend(h, &ck, nullptr, 0), 0u);
    mmioClose(h, 0);
    // A chunk whose size runs past 2^31: skipping it fails instead of wrapping.
    h = OpenWith(Bytes().FourCC("big ").U32(0xFFFFFFF0u).FourCC("next").U32(0));
    ck.ckid = MakeFourCC('n', 'e', 'x', 't');
    EXPECT_NE(mmioDescend(h, &ck, nullptr, MMIO_FINDCHUNK), 0u);
    MMCKINFO big{};
    mmioSeek(h, 0, MMIO_SEEK_SET);
    ASSERT_EQ(mmioDescend(h, &big, nullptr, 0), 0u);
    EXPECT_NE(mmioAscend(h, &big, 0), 0u);
    mmioClose(h, 0);
}

} // namespace

} // namespace zebavi::test
