// RIFF chunk services: the guarantees the AVI code relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"
#include "support/temp_dir.h"

namespace zebavi::test {

namespace {

using test::Bytes;
using test::Chunk;
using test::List;
using test::Riff;

class Mmio : public ::testing::Test {
  protected:
    HMMIO OpenWith(const Bytes& bytes, std::uint32_t flags = MMIO_READ) {
        test::WriteFile(path_, bytes);
        return mmioOpen(path_.c_str(), nullptr, flags);
    }
    test::TempDir dir_;
    std::string path_ = dir_.File("riff.bin");
};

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
    HMMIO file = OpenWith(test::Pattern(100), MMIO_READWRITE);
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
    const Bytes bytes = test::ReadFile(path_);
    ASSERT_EQ(bytes.size(), 203u);
    EXPECT_EQ(bytes.data[99], 99);
    for (int i = 100; i < 200; ++i)
        ASSERT_EQ(bytes.data[i], 0) << "at " << i;
}

// Random reads, writes and seeks on one handle stay exact: compared with a
// plain model of the file, and with the bytes on disk after closing.
TEST_F(Mmio, MixedReadsWritesAndSeeksMatchTheBytesOnDisk) {
    std::mt19937 random(12345);
    std::vector<std::uint8_t> model = test::Pattern(300000).data;
    HMMIO file = OpenWith(test::Bytes{}, MMIO_READWRITE);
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
    EXPECT_EQ(test::ReadFile(path_).data, model);
}

TEST_F(Mmio, CreateAndAscendSettleSizesAndPadOddData) {
    HMMIO file = OpenWith(test::Bytes{}, MMIO_WRITE | MMIO_CREATE);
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
    EXPECT_EQ(test::ReadFile(path_).data, expected.data);
}

TEST_F(Mmio, DescendFindsChunksListsAndFormsAndStopsAtTheParentEnd) {
    const Bytes file = Riff("AVI ", {Chunk("JUNK", Bytes::Zeros(3)),
                                     List("hdrl", {Chunk("avih", test::Pattern(5))}),
                                     Chunk("odd1", test::Pattern(1)), List("movi", {})});
    HMMIO h = OpenWith(Bytes(file).Append(Chunk("tail", test::Pattern(2))));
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

TEST_F(Mmio, DescendFailsOnHeadersCutShort) {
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

TEST_F(Mmio, WalkingManyChunksTakesFewSystemCalls) {
    std::vector<Bytes> chunks;
    for (int i = 0; i < 5000; ++i)
        chunks.push_back(Chunk("00dc", test::Pattern(100 + i % 7)));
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

} // namespace

} // namespace zebavi::test
