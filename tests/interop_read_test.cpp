// Reading AVI files that other programs wrote: ffmpeg (palettized raw video
// with palette changes, MJPEG with odd-sized chunks, PCM audio) and
// GStreamer's avimux (I420 raw video, PCM audio, absolute idx1 offsets).
// Every stream description and every chunk is read, and compared with what
// the writing tool itself reports and outputs for the same file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <zebavi40.h>

#include "platform/base/byte_order.h"
#include "support/avi_builder.h"
#include "support/external_tools.h"

namespace zebavi::test {

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Fields of the bytes a reading call gave; at() refuses one past their end.
std::uint32_t U32(const ByteVector& b, std::size_t at) {
    (void)b.at(at + 3);
    return GetLE32(b.data() + at);
}
std::uint16_t U16(const ByteVector& b, std::size_t at) {
    (void)b.at(at + 1);
    return GetLE16(b.data() + at);
}
std::uint32_t FourCC(const char* code) {
    return AVI_FOURCC(code[0], code[1], code[2], code[3]);
}

struct StreamDescription {
    ByteVector header; // the first 48 bytes of strh at most
    ByteVector format;
};

StreamDescription ReadStream(AVIFILEREC* file, std::uint16_t stream) {
    StreamDescription d;
    d.header.resize(48);
    std::int32_t headerSize = 0, formatSize = 0, extraSize = 0;
    EXPECT_EQ(
        AVIGETSTREAMHEADER(file, stream, d.header.data(), &headerSize, &formatSize, &extraSize),
        AVI_READ_OK);
    EXPECT_EQ(headerSize, 48);
    d.format.resize(static_cast<std::size_t>(formatSize));
    EXPECT_EQ(AVIGETSTREAMFORMAT(file, stream, d.format.data(), formatSize), AVI_READ_OK);
    return d;
}

struct DataChunk {
    std::uint16_t kind;
    std::uint32_t flags;
    ByteVector data;
};

// Every chunk of a stream, in index order, through AVIGETCHUNKINFO and AVIGETCHUNK.
std::vector<DataChunk> ReadChunks(AVIFILEREC* file, std::uint16_t stream) {
    std::vector<DataChunk> chunks;
    for (std::int32_t n = 0;; ++n) {
        std::int32_t length = 0;
        DataChunk chunk{};
        if (AVIGETCHUNKINFO(file, stream, n, &length, &chunk.flags, &chunk.kind) != 1) break;
        chunk.data.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(AVIGETCHUNK(file, stream, n, chunk.data.data(), length), AVI_READ_OK)
            << "chunk " << n;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// Every chunk with one exact id through AVIGETSOUND (streams from 1), joined.
ByteVector ReadSound(AVIFILEREC* file, std::uint16_t stream, std::uint16_t kind,
                     const std::vector<DataChunk>& sameChunks) {
    ByteVector joined;
    for (std::size_t n = 0; n < sameChunks.size(); ++n) {
        ByteVector buffer(sameChunks[n].data.size());
        EXPECT_EQ(AVIGETSOUND(file, static_cast<std::uint16_t>(n), stream, kind, buffer.data(),
                              static_cast<std::int32_t>(buffer.size())),
                  AVI_WRITE_OK)
            << "sound chunk " << n;
        joined.insert(joined.end(), buffer.begin(), buffer.end());
    }
    std::uint8_t byte;
    EXPECT_EQ(
        AVIGETSOUND(file, static_cast<std::uint16_t>(sameChunks.size()), stream, kind, &byte, 0),
        AVI_WRITE_FAILED);
    return joined;
}

ByteVector Join(const std::vector<DataChunk>& chunks, std::uint16_t kind) {
    ByteVector joined;
    for (const DataChunk& c : chunks)
        if (c.kind == kind) joined.insert(joined.end(), c.data.begin(), c.data.end());
    return joined;
}

// Packet sizes and key-frame flags of one stream as ffprobe reads them, by
// name (the order in which it prints the entries is its own).
struct Packet {
    std::size_t size;
    bool key;
};
std::vector<Packet> ProbePackets(const std::string& path, const char* stream) {
    std::vector<Packet> packets;
    for (const Probed& packet :
         Probe(path, "packet=size,flags", "-select_streams " + std::string(stream))) {
        if (packet.count("size") == 0 || packet.count("flags") == 0) continue;
        packets.push_back(
            {std::stoul(packet.at("size")), packet.at("flags").find('K') != std::string::npos});
    }
    return packets;
}

// One field of one stream as ffprobe reports it.
std::string ProbeStream(const std::string& path, const char* stream, const char* field) {
    const auto lines =
        OutputLines("ffprobe -v error -select_streams " + std::string(stream) +
                    " -show_entries stream=" + field + " -of csv=p=0 " + Quote(path));
    return lines.empty() ? "" : lines[0];
}

class ReadsFilesOfOtherWriters : public ::testing::Test {
  protected:
    void NeedTools(std::initializer_list<const char*> tools) {
        for (const char* tool : tools)
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    std::string File(const char* name) const { return dir_.File(name); }

    // The checks shared by the ffmpeg files: the video chunks of kind dc are
    // the packets ffprobe lists, with the same sizes and key-frame flags, and
    // join to what ffmpeg copies out; the audio reads back as its PCM.
    void CheckAgainstFfmpeg(AVIFILEREC* file, const std::string& avi,
                            const std::vector<DataChunk>& video,
                            const std::vector<DataChunk>& audio) {
        const std::uint16_t dc = AVI_KIND('d', 'c'), wb = AVI_KIND('w', 'b');
        const std::vector<Packet> packets = ProbePackets(avi, "v");
        std::vector<const DataChunk*> frames;
        for (const DataChunk& c : video)
            if (c.kind == dc) frames.push_back(&c);
        ASSERT_EQ(frames.size(), packets.size());
        ASSERT_FALSE(frames.empty());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i]->data.size(), packets[i].size) << "frame " << i;
            EXPECT_EQ((frames[i]->flags & AVIIF_KEYFRAME) != 0, packets[i].key) << "frame " << i;
        }
        const std::string rawVideo = File("video.raw"), rawAudio = File("audio.raw");
        ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(avi) +
                             " -map 0:v -c copy -f rawvideo " + Quote(rawVideo)));
        ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(avi) + " -map 0:a -c copy -f s16le " +
                             Quote(rawAudio)));
        EXPECT_EQ(Join(video, dc), ReadFile(rawVideo).data);
        const ByteVector pcm = ReadFile(rawAudio).data;
        EXPECT_EQ(Join(audio, wb), pcm);
        EXPECT_EQ(ReadSound(file, 2, wb, audio), pcm);
    }

    // strf of a PCM stream (WAVEFORMATEX) as ffprobe reports it.
    void CheckPcmFormat(const ByteVector& strh, const ByteVector& strf, const std::string& avi) {
        EXPECT_EQ(U32(strh, 0), FourCC("auds"));
        ASSERT_GE(strf.size(), 16u);
        EXPECT_EQ(U16(strf, 0), 1); // WAVE_FORMAT_PCM
        EXPECT_EQ(std::to_string(U16(strf, 2)), ProbeStream(avi, "a", "channels"));
        EXPECT_EQ(std::to_string(U32(strf, 4)), ProbeStream(avi, "a", "sample_rate"));
        EXPECT_EQ(std::to_string(U16(strf, 14)), ProbeStream(avi, "a", "bits_per_sample"));
    }

    TempDir dir_;
};

// ffmpeg, 8-bit palettized raw video whose palette changes every frame (00pc
// chunks), and PCM: the frames, turned into RGB through the palette in strf
// and the palette changes, are the frames ffmpeg decodes.
TEST_F(ReadsFilesOfOtherWriters, FfmpegPalettizedVideoWithPaletteChangesAndPcm) {
    NeedTools({"ffmpeg", "ffprobe"});
    const std::string avi = File("pal8.avi");
    ASSERT_TRUE(RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                         "sine=frequency=440:sample_rate=8000 -t 1 -filter_complex "
                         "'[0:v]split[a][b];[a]palettegen=stats_mode=single:max_colors=32[p];[b]["
                         "p]paletteuse=new=1[v]'"
                         " -map '[v]' -map 1:a -c:v rawvideo -pix_fmt pal8 -c:a pcm_s16le " +
                         Quote(avi)));
    MainAVIHeader main{};
    AVIFILEREC* file = AVIOPEN(avi.c_str(), MMIO_READ, &main, sizeof main);
    ASSERT_NE(file, nullptr);

    const StreamDescription v = ReadStream(file, 0), a = ReadStream(file, 1);
    EXPECT_EQ(U32(v.header, 0), FourCC("vids"));
    EXPECT_EQ(std::to_string(U32(v.header, 24)) + "/" + std::to_string(U32(v.header, 20)),
              ProbeStream(avi, "v", "r_frame_rate")); // dwRate / dwScale
    ASSERT_EQ(v.format.size(), 40u + 256 * 4);        // BITMAPINFOHEADER and colour table
    const auto width = static_cast<std::int32_t>(U32(v.format, 4));
    const auto height = static_cast<std::int32_t>(U32(v.format, 8));
    EXPECT_EQ(std::to_string(width), ProbeStream(avi, "v", "width"));
    EXPECT_EQ(std::to_string(-height), ProbeStream(avi, "v", "height")); // rows top-down
    EXPECT_EQ(U16(v.format, 14), 8);                                     // biBitCount
    EXPECT_EQ(U32(v.format, 16), 0u);                                    // BI_RGB
    CheckPcmFormat(a.header, a.format, avi);
    EXPECT_EQ(AVIGETSTREAMHEADER(file, 2, nullptr, nullptr, nullptr, nullptr), AVI_READ_NOTFOUND);

    const std::vector<DataChunk> video = ReadChunks(file, 0), audio = ReadChunks(file, 1);
    CheckAgainstFfmpeg(file, avi, video, audio);

    // Palette changes: bFirstEntry, bNumEntries (0 for 256), wFlags, then
    // PALETTEENTRY red, green, blue, flags. The colour table of strf is
    // RGBQUAD blue, green, red, reserved.
    const std::string rgb = File("rgb.raw");
    ASSERT_TRUE(RunShell("ffmpeg -v error -y -i " + Quote(avi) +
                         " -map 0:v -f rawvideo -pix_fmt rgb24 " + Quote(rgb)));
    const ByteVector decoded = ReadFile(rgb).data;
    std::array<std::array<std::uint8_t, 3>, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = {v.format[40 + 4 * i + 2], v.format[40 + 4 * i + 1], v.format[40 + 4 * i]};
    const std::size_t frameBytes = static_cast<std::size_t>(width) * 3 * -height;
    std::size_t frame = 0, changes = 0;
    for (const DataChunk& c : video) {
        if (c.kind == AVI_KIND('p', 'c')) {
            ASSERT_GE(c.data.size(), 4u);
            const int first = c.data[0], count = c.data[1] == 0 ? 256 : c.data[1];
            ASSERT_EQ(c.data.size(), 4u + 4 * count);
            for (int i = 0; i < count && first + i < 256; ++i)
                palette[first + i] = {c.data[4 + 4 * i], c.data[5 + 4 * i], c.data[6 + 4 * i]};
            ++changes;
            continue;
        }
        ASSERT_EQ(c.data.size() * 3, frameBytes);
        ASSERT_GE(decoded.size(), (frame + 1) * frameBytes);
        for (std::size_t p = 0; p < c.data.size(); ++p) {
            const auto& colour = palette[c.data[p]];
            ASSERT_EQ(0, std::memcmp(colour.data(), &decoded[frame * frameBytes + 3 * p], 3))
                << "frame " << frame << " pixel " << p;
        }
        ++frame;
    }
    EXPECT_GT(changes, 0u);
    EXPECT_EQ(decoded.size(), frame * frameBytes);

    std::int32_t size = 0;
    std::uint8_t type[4];
    EXPECT_EQ(AVIGETDISPCHUNKINFO(file, 0, &size, type), 0);
    AVICLOSE(file);
}

// ffmpeg, MJPEG and PCM: frames of odd size are followed by a fill byte.
TEST_F(ReadsFilesOfOtherWriters, FfmpegMjpegWithOddSizedChunksAndPcm) {
    NeedTools({"ffmpeg", "ffprobe"});
    const std::string avi = File("mjpeg.avi");
    ASSERT_TRUE(RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                         "sine=frequency=440:sample_rate=8000 -t 1 -c:v mjpeg -q:v 3 "
                         "-c:a pcm_s16le " +
                         Quote(avi)));
    MainAVIHeader main{};
    AVIFILEREC* file = AVIOPEN(avi.c_str(), MMIO_READ, &main, sizeof main);
    ASSERT_NE(file, nullptr);

    const StreamDescription v = ReadStream(file, 0), a = ReadStream(file, 1);
    EXPECT_EQ(U32(v.header, 0), FourCC("vids"));
    EXPECT_EQ(U32(v.header, 4), FourCC("MJPG")); // fccHandler
    ASSERT_GE(v.format.size(), 40u);
    EXPECT_EQ(std::to_string(U32(v.format, 4)), ProbeStream(avi, "v", "width"));
    EXPECT_EQ(std::to_string(U32(v.format, 8)), ProbeStream(avi, "v", "height"));
    EXPECT_EQ(U32(v.format, 16), FourCC("MJPG")); // biCompression
    CheckPcmFormat(a.header, a.format, avi);

    const std::vector<DataChunk> video = ReadChunks(file, 0), audio = ReadChunks(file, 1);
    std::size_t odd = 0;
    for (const DataChunk& c : video) {
        odd += c.data.size() & 1;
        ASSERT_GE(c.data.size(), 2u);
        EXPECT_EQ(c.data[0], 0xFF); // each chunk is one JPEG image: SOI
        EXPECT_EQ(c.data[1], 0xD8);
    }
    EXPECT_GT(odd, 0u);
    CheckAgainstFfmpeg(file, avi, video, audio);
    AVICLOSE(file);
}

// GStreamer's avimux, I420 raw video (00db) and PCM: the same buffers go to
// avimux and, through tee, to raw files, which the chunks must equal.
TEST_F(ReadsFilesOfOtherWriters, GstreamerAvimuxRawVideoAndPcm) {
    NeedTools({"gst-launch-1.0", "ffprobe"});
    const std::string avi = File("gst.avi"), rawVideo = File("gst-video.raw"),
                      rawAudio = File("gst-audio.raw");
    ASSERT_TRUE(
        RunShell("gst-launch-1.0 -q videotestsrc num-buffers=12 ! "
                 "video/x-raw,format=I420,width=64,height=48,framerate=10/1 ! tee name=t "
                 "t. ! queue ! avimux name=m ! filesink location=" +
                 Quote(avi) + " t. ! queue ! filesink location=" + Quote(rawVideo) +
                 " audiotestsrc num-buffers=12 samplesperbuffer=800 ! "
                 "audio/x-raw,format=S16LE,rate=8000,channels=1 ! tee name=a a. ! queue ! m. "
                 "a. ! queue ! filesink location=" +
                 Quote(rawAudio)));
    MainAVIHeader main{};
    AVIFILEREC* file = AVIOPEN(avi.c_str(), MMIO_READ, &main, sizeof main);
    ASSERT_NE(file, nullptr);

    const StreamDescription v = ReadStream(file, 0), a = ReadStream(file, 1);
    EXPECT_EQ(U32(v.header, 0), FourCC("vids"));
    ASSERT_GE(v.format.size(), 40u);
    EXPECT_EQ(std::to_string(U32(v.format, 4)), ProbeStream(avi, "v", "width"));
    EXPECT_EQ(std::to_string(U32(v.format, 8)), ProbeStream(avi, "v", "height"));
    EXPECT_EQ(U32(v.format, 16), FourCC("I420"));
    CheckPcmFormat(a.header, a.format, avi);

    const std::uint16_t db = AVI_KIND('d', 'b'), wb = AVI_KIND('w', 'b');
    const std::vector<DataChunk> video = ReadChunks(file, 0), audio = ReadChunks(file, 1);
    ASSERT_EQ(video.size(), 12u);
    for (const DataChunk& c : video) {
        EXPECT_EQ(c.kind, db);
        EXPECT_EQ(c.data.size(), 64u * 48 * 3 / 2);
    }
    EXPECT_EQ(Join(video, db), ReadFile(rawVideo).data);
    const ByteVector pcm = ReadFile(rawAudio).data;
    EXPECT_EQ(Join(audio, wb), pcm);
    EXPECT_EQ(ReadSound(file, 2, wb, audio), pcm);
    // The sizes ffprobe reads for the packets.
    const std::vector<Packet> packets = ProbePackets(avi, "a");
    ASSERT_EQ(packets.size(), audio.size());
    for (std::size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(packets[i].size, audio[i].data.size()) << "audio chunk " << i;
    AVICLOSE(file);
}

} // namespace

} // namespace zebavi::test
