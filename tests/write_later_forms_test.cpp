// Files written past the first form, with small form limits so that a few
// hundred kilobytes reach many forms (the real limit of 1 GiB is tested in
// size_limit_test.cpp and the big-file tests): every chunk reads back in the
// library and in the peers, the later forms are read from the standard
// indexes that the super indexes name, and a writer that is killed at any
// point leaves a file that opens without repair and gives every whole chunk
// that reached the disk, as does a reader that opens the file while it is
// being written. A writer that is killed: killed_writer_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include <zebavi40.h>

#include "avi/file_record.h"
#include "avi/index.h"
#include "avi/write_test_hooks.h"
#include "support/external_tools.h"
#include "support/md5.h"
#include "support/riff_builder.h"
#include "support/stream_reads.h"
#include "support/test_movie.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

constexpr std::uint64_t kFirstLimit = 64 * 1024;
constexpr std::uint64_t kLaterLimit = 48 * 1024;

// The top-level chunks of the file: ids and offsets.
std::vector<std::pair<std::string, std::uint64_t>> TopLevel(const Bytes& b) {
    std::vector<std::pair<std::string, std::uint64_t>> chunks;
    for (std::uint64_t at = 0; at + 8 <= b.size();) {
        chunks.emplace_back(b.FourCCAt(at) + (b.FourCCAt(at) == "RIFF" ? b.FourCCAt(at + 8) : ""),
                            at);
        at += 8 + std::uint64_t{b.U32At(at + 4)} + (b.U32At(at + 4) & 1);
    }
    return chunks;
}

// Offsets of every chunk with this id in [begin, end), at any depth.
void Find(const Bytes& b, std::uint64_t begin, std::uint64_t end, const std::string& id,
          std::vector<std::uint64_t>* found) {
    for (std::uint64_t at = begin; at + 8 <= end;) {
        const std::string here = b.FourCCAt(at);
        const std::uint32_t size = b.U32At(at + 4);
        if (here == id) found->push_back(at);
        if (here == "RIFF" || here == "LIST")
            Find(b, at + 12, std::min(end, at + 8 + size), id, found);
        at += 8 + std::uint64_t{size} + (size & 1);
    }
}

class SmallForms : public WrittenFileTest {
  protected:
    void SetUp() override {
        WrittenFileTest::SetUp();
        avi::SetFormLimitsForTests(kFirstLimit, kLaterLimit);
    }
    void TearDown() override {
        avi::SetFormLimitsForTests(0, 0);
        WrittenFileTest::TearDown();
    }
};

class LaterForms : public SmallForms, public ::testing::WithParamInterface<bool> {
  protected:
    MovieShape Shape() const {
        MovieShape shape;
        shape.records = GetParam();
        shape.frames = 300;
        return shape;
    }
};

// Every chunk of every form reads back; the file has the standard indexes,
// super indexes and OpenDML header that make the later forms readable
// without a walk, and the library reads them from there.
TEST_P(LaterForms, EveryChunkReadsBackFromTheIndexes) {
    const MovieShape shape = Shape();
    bool ok = false;
    ASSERT_EQ(WriteMovie(path_, shape, -1, true, &ok), nullptr);
    ASSERT_TRUE(ok);
    const Bytes bytes = ReadFile(path_);
    const auto top = TopLevel(bytes);
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(top[0].first, "RIFFAVI ");
    for (std::size_t k = 1; k < top.size(); ++k) {
        EXPECT_EQ(top[k].first, "RIFFAVIX") << k;
        const std::uint64_t size =
            top.size() > k + 1 ? top[k + 1].second - top[k].second : bytes.size() - top[k].second;
        EXPECT_LE(size, kLaterLimit) << k;
    }
    EXPECT_LE(top[1].second, kFirstLimit);
    // A super index in each stream list, with a standard index per form; the
    // OpenDML header counts every frame.
    std::vector<std::uint64_t> indx, dmlh, ix;
    Find(bytes, 12, 2036, "indx", &indx);
    Find(bytes, 12, 2036, "dmlh", &dmlh);
    ASSERT_EQ(indx.size(), 2u);
    for (std::uint64_t at : indx)
        EXPECT_EQ(bytes.U32At(at + 12), top.size()) << "entries of the super index at " << at;
    ASSERT_EQ(dmlh.size(), 1u);
    EXPECT_EQ(bytes.U32At(dmlh[0] + 8), static_cast<std::uint32_t>(shape.frames));
    Find(bytes, 0, bytes.size(), "ix00", &ix);
    EXPECT_EQ(ix.size(), top.size());

    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    std::vector<std::uint32_t> flags;
    EXPECT_EQ(ReadStream(file, 0, &flags), MovieChunks(shape, shape.frames)[0]);
    EXPECT_EQ(ReadStream(file, 1), MovieChunks(shape, shape.frames)[1]);
    for (const std::uint32_t f : flags)
        ASSERT_EQ(f, 0u) << "the library sets no key-frame flag, in idx1 or a standard index";
    // From the indexes: no entry for a standard index, which a walk of the
    // movie lists would take as a chunk. idx1 has the first form's chunks
    // and records.
    const std::vector<IndexRow> idx1 = Idx1Rows(bytes);
    std::size_t firstFormChunks = 0;
    for (const IndexRow& row : idx1)
        firstFormChunks += row.id != "rec " ? 1 : 0;
    EXPECT_EQ(file->dwIndexCount, idx1.size() + 2u * shape.frames - firstFormChunks);
    AVICLOSE(file);
}

// ffmpeg gives every chunk as a packet of its stream, byte for byte;
// GStreamer every frame; mediainfo counts them.
TEST_P(LaterForms, PeersReadEveryPacket) {
    const MovieShape shape = Shape();
    bool ok = false;
    ASSERT_EQ(WriteMovie(path_, shape, -1, true, &ok), nullptr);
    ASSERT_TRUE(ok);
    const std::vector<ChunkList> expected = MovieChunks(shape, shape.frames);
    if (HaveTool("ffmpeg")) {
        const std::string out =
            RunCommand("ffmpeg -v error -i " + Quote(path_) + " -map 0 -c copy -f framemd5 - 2>&1");
        std::vector<std::vector<std::string>> hashes(2);
        for (const std::string& line : Split(out, '\n')) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> fields = Split(line, ',');
            ASSERT_EQ(fields.size(), 6u) << line;
            hashes.at(std::stoul(fields[0])).push_back(Words(fields[5]).at(0));
        }
        for (std::size_t s = 0; s < 2; ++s) {
            ASSERT_EQ(hashes[s].size(), expected[s].size()) << "stream " << s;
            for (std::size_t n = 0; n < hashes[s].size(); ++n)
                ASSERT_EQ(hashes[s][n],
                          Md5Hex(expected[s][n].data.data(), expected[s][n].data.size()))
                    << "stream " << s << ", packet " << n;
        }
    }
    if (HaveTool("gst-launch-1.0")) {
        // Raw video buffers are top row first: the frame's rows reversed.
        TempDir frames;
        const std::string out = RunCommand(
            "gst-launch-1.0 -q filesrc location=" + Quote(path_) +
            " ! avidemux name=d d.audio_0 ! queue ! fakesink d.video_0 ! queue ! multifilesink "
            "location=" +
            Quote(frames.File("%05d")) + " 2>&1");
        const std::size_t row = static_cast<std::size_t>(shape.width) * 3;
        std::size_t n = 0;
        for (;; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "%05zu", n);
            const std::string file = frames.File(name);
            struct stat status {};
            if (::stat(file.c_str(), &status) != 0 || n >= expected[0].size()) break;
            std::vector<std::uint8_t> flipped;
            const std::vector<std::uint8_t>& frame = expected[0][n].data;
            for (std::size_t y = static_cast<std::size_t>(shape.height); y-- > 0;)
                flipped.insert(flipped.end(), frame.begin() + static_cast<std::ptrdiff_t>(y * row),
                               frame.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
            ASSERT_EQ(ReadFile(file).data, flipped) << "frame " << n;
        }
        EXPECT_EQ(n, expected[0].size()) << "GStreamer's frames: " << out;
    }
    if (HaveTool("mediainfo")) {
        EXPECT_EQ(Words(RunCommand("mediainfo --Inform='Video;%FrameCount%' " + Quote(path_))),
                  std::vector<std::string>{std::to_string(shape.frames)});
    }
}

// A second handle opened for reading while the file is written sees every
// chunk that has reached the disk so far, and nothing that has not.
TEST_P(LaterForms, AReaderSeesEveryChunkOnDiskWhileTheFileIsWritten) {
    MovieShape shape = Shape();
    bool ok = false;
    AVIFILEREC* writer = WriteMovie(path_, shape, 0, false, &ok);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(ok);
    const std::vector<ChunkList> all = MovieChunks(shape, shape.frames);
    std::vector<std::uint8_t> frame, sound;
    std::size_t seenBefore = 0;
    for (int i = 0; i < shape.frames; i += 1) {
        FrameData(shape, i, &frame);
        SoundData(shape, 0, i, &sound);
        if (shape.records) {
            ASSERT_EQ(AVIWRITERECORD(writer, 1, AVI_KIND('d', 'b'), frame.data(),
                                     static_cast<std::int32_t>(frame.size()), 2, AVI_KIND('w', 'b'),
                                     sound.data(), static_cast<std::int32_t>(sound.size())),
                      AVI_WRITE_OK);
        } else {
            ASSERT_EQ(AVIWRITETOSTREAM(writer, 1, AVI_KIND('d', 'b'), frame.data(),
                                       static_cast<std::int32_t>(frame.size())),
                      AVI_WRITE_OK);
            ASSERT_EQ(AVIWRITETOSTREAM(writer, 2, AVI_KIND('w', 'b'), sound.data(),
                                       static_cast<std::int32_t>(sound.size())),
                      AVI_WRITE_OK);
        }
        if (i % 7 != 0) continue;
        // The chunks whose bytes are all on disk, from the writer's index:
        // a record's chunks once the whole record is there.
        struct stat status {};
        ASSERT_EQ(::stat(path_.c_str(), &status), 0);
        const auto onDisk = static_cast<std::uint64_t>(status.st_size);
        std::size_t expected[2] = {0, 0};
        for (std::uint32_t e = 0; e < writer->dwIndexCount; ++e) {
            const avi::AVIINDEXENTRY& entry = writer->lpIndex[e];
            const std::uint64_t at = avi::IndexEntryOffset(writer, e);
            const std::uint32_t length = entry.dwChunkLength;
            const bool record = (entry.dwFlags & AVIIF_LIST) != 0;
            if (at + 8 + length + (length & 1) + (record ? 4 : 0) > onDisk) break;
            if (!record) ++expected[(entry.ckid & 0xFFFF) == MakeFourCC('0', '0', 0, 0) ? 0 : 1];
        }
        MainAVIHeader header{};
        AVIFILEREC* reader = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
        ASSERT_NE(reader, nullptr) << "frame " << i;
        const std::vector<ChunkList> read = ReadStreams(reader, 2);
        AVICLOSE(reader);
        for (std::size_t s = 0; s < 2; ++s) {
            ASSERT_EQ(read[s].size(), expected[s]) << "frame " << i << ", stream " << s;
            for (std::size_t n = 0; n < read[s].size(); ++n)
                ASSERT_EQ(read[s][n], all[s][n]) << "frame " << i << ", stream " << s << ", " << n;
        }
        EXPECT_GE(read[0].size(), seenBefore);
        seenBefore = read[0].size();
    }
    EXPECT_EQ(AVICLOSE(writer), 0);
    EXPECT_GT(seenBefore, 200u);
}

INSTANTIATE_TEST_SUITE_P(Movies, LaterForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Records" : "PlainChunks");
                         });

// Many streams and many forms: the super indexes do not fit in the room
// before the first movie list and are left out (the OpenDML header too,
// when even it does not fit); the library walks the later forms, and ffmpeg
// reads every packet.
TEST_F(SmallForms, SuperIndexesThatDoNotFitAreLeftOut) {
    MovieShape shape;
    shape.audioStreams = 9;
    shape.frames = 200;
    shape.soundBytes = 100;
    bool ok = false;
    ASSERT_EQ(WriteMovie(path_, shape, -1, true, &ok), nullptr);
    ASSERT_TRUE(ok);
    const Bytes bytes = ReadFile(path_);
    ASSERT_GT(TopLevel(bytes).size(), 10u);
    std::vector<std::uint64_t> indx;
    Find(bytes, 12, 2036, "indx", &indx);
    EXPECT_TRUE(indx.empty());
    MainAVIHeader header{};
    AVIFILEREC* file = AVIOPEN(path_.c_str(), MMIO_READ, &header, sizeof header);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadStreams(file, 10), MovieChunks(shape, shape.frames));
    AVICLOSE(file);
    if (HaveTool("ffprobe")) {
        const std::vector<Probed> probed = Probe(path_, "stream=nb_read_packets", "-count_packets");
        ASSERT_EQ(probed.size(), 10u);
        for (const Probed& p : probed)
            EXPECT_EQ(p.at("nb_read_packets"), std::to_string(shape.frames));
    }
}

} // namespace

} // namespace zebavi::test
