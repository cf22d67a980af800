// Files written by the library, read by independent players: ffprobe reports
// the streams and frame count the headers give, ffmpeg decodes the exact
// pixels and samples written, GStreamer's AVI demuxer plays both streams,
// mediainfo recognises the file. One 8-bit palettized video stream
// (BITMAPINFOHEADER with 256 colours, 00db chunks) and one PCM stream
// (WAVEFORMATEX, 01wb chunks), plain and interleaved in records.
// gst-discoverer-1.0 describes both streams as the headers give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/tool_runner.h"
#include "support/written_file.h"

namespace zebavi::test {

namespace {

// Frame() adds no row padding, so a new width must stay a multiple of 4. The tests below repeat
// width, height, frame count and rates as text, so those strings must change along with the
// constants.
constexpr std::uint32_t kWidth = 32; // a multiple of 4: DIB rows need no padding
constexpr std::uint32_t kHeight = 24;
constexpr std::uint32_t kFrames = 12;
constexpr std::uint32_t kRate = 10;             // frames a second
constexpr std::uint32_t kSampleRate = 8000;     // mono, 16-bit
constexpr std::uint32_t kSamplesPerFrame = 800; // kSampleRate / kRate

// Palette index of a pixel, with row counted from the bottom as stored. The sum wraps at 256:
// PixelAt(31, 23, 11) is 217 + 299 + 319 = 835, kept as 67. Neighbours in x, row and frame differ,
// so a shifted or flipped picture does not match.
std::uint8_t PixelAt(std::uint32_t x, std::uint32_t row, std::uint32_t frame) {
    return static_cast<std::uint8_t>(x * 7 + row * 13 + frame * 29);
}
// Colour i of the table: red i, green 255 - i, blue 5 i.
std::uint8_t Red(std::uint8_t i) {
    return i;
}
std::uint8_t Green(std::uint8_t i) {
    return static_cast<std::uint8_t>(255 - i);
}
// Wraps from index 52 on: index 100 gives 500 - 256 = 244. Red alone already differs for each
// index, so no two table entries are alike.
std::uint8_t Blue(std::uint8_t i) {
    return static_cast<std::uint8_t>(i * 5);
}
// The product wraps at 32 bits and its upper half is read as signed: n = 1 gives 40503, which
// becomes -25033.
std::int16_t SampleAt(std::uint32_t n) {
    return static_cast<std::int16_t>((n * 2654435761u) >> 16);
}

// One frame as stored: rows bottom first.
Bytes Frame(std::uint32_t frame) {
    Bytes b;
    for (std::uint32_t row = 0; row < kHeight; ++row)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            b.U8(PixelAt(x, row, frame));
    return b;
}

// Numbers the samples through the whole movie: frame 1 starts at sample 800. The chunks joined in
// order are one unbroken sequence, which ExpectedSamples() rebuilds.
Bytes Audio(std::uint32_t frame) {
    Bytes b;
    for (std::uint32_t i = 0; i < kSamplesPerFrame; ++i)
        b.U16(static_cast<std::uint16_t>(SampleAt(frame * kSamplesPerFrame + i)));
    return b;
}

// Header and colour table, 40 + 256 * 4 = 1064 bytes. The positive height means rows stored bottom
// first, matching Frame().
Bytes VideoFormat() {
    Bytes f;
    f.U32(40).U32(kWidth).U32(kHeight).U16(1).U16(8).U32(0).U32(kWidth * kHeight);
    f.U32(0).U32(0).U32(256).U32(0);
    // An int counter, because a std::uint8_t one would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<std::uint8_t>(i);
        f.U8(Blue(c)).U8(Green(c)).U8(Red(c)).U8(0); // RGBQUAD
    }
    return f;
}

Bytes AudioFormat() {
    Bytes f;
    f.U16(1).U16(1).U32(kSampleRate).U32(kSampleRate * 2).U16(2).U16(16).U16(0);
    return f;
}

// rate / scale is units a second: 10 / 1 frames for video, 16000 / 2 = 8000 samples for audio;
// length counts the same units. A sampleSize of 0 means one unit per chunk, 2 means two-byte units
// packed many to a chunk.
AVIStreamHeader StreamHeader(const char* type, std::uint32_t scale, std::uint32_t rate,
                             std::uint32_t length, std::uint32_t bufferSize,
                             std::uint32_t sampleSize) {
    AVIStreamHeader h{};
    // Copies four characters without the terminating zero, so type must have at least four.
    std::memcpy(&h.fccType, type, 4);
    h.dwScale = scale;
    h.dwRate = rate;
    h.dwLength = length;
    h.dwSuggestedBufferSize = bufferSize;
    h.dwQuality = 0xFFFFFFFFu;
    h.dwSampleSize = sampleSize;
    if (type[0] == 'v') {
        h.rcFrame.right = static_cast<std::int16_t>(kWidth);
        h.rcFrame.bottom = static_cast<std::int16_t>(kHeight);
    }
    return h;
}

// Writes the movie with the library; records when interleaved.
bool WriteMovie(const std::string& path, bool interleaved) {
    MainAVIHeader main{};
    main.dwMicroSecPerFrame = 1000000 / kRate;
    main.dwMaxBytesPerSec = (kWidth * kHeight + kSamplesPerFrame * 2) * kRate;
    main.dwFlags = interleaved ? AVIF_ISINTERLEAVED : 0;
    main.dwTotalFrames = kFrames;
    main.dwStreams = 2;
    main.dwSuggestedBufferSize = kWidth * kHeight + kSamplesPerFrame * 2 + 64;
    main.dwWidth = kWidth;
    main.dwHeight = kHeight;
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_WRITE | MMIO_CREATE, &main, sizeof main);
    if (file == nullptr) return false;
    // &= evaluates its right side even when ok is already false, so later calls still run and the
    // file reaches AVICLOSE.
    bool ok = true;
    const AVIStreamHeader vids = StreamHeader("vids", 1, kRate, kFrames, kWidth * kHeight, 0);
    const AVIStreamHeader auds = StreamHeader("auds", 2, kSampleRate * 2,
                                              kFrames * kSamplesPerFrame, 2 * kSamplesPerFrame, 2);
    const Bytes videoFormat = VideoFormat();
    const Bytes audioFormat = AudioFormat();
    // The calls number streams from 1, while the chunk ids count from 00: stream 1 is 00db, stream
    // 2 is 01wb.
    ok &= AVICREATESTREAM(file, &vids, sizeof vids) == 1;
    ok &= AVIWRITESTREAMFORMAT(file, videoFormat.bytes(),
                               static_cast<std::int32_t>(videoFormat.size())) == AVI_WRITE_OK;
    ok &= AVICREATESTREAM(file, &auds, sizeof auds) == 2;
    ok &= AVIWRITESTREAMFORMAT(file, audioFormat.bytes(),
                               static_cast<std::int32_t>(audioFormat.size())) == AVI_WRITE_OK;
    const auto db = AVI_KIND('d', 'b');
    const auto wb = AVI_KIND('w', 'b');
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        const Bytes frame = Frame(n);
        const Bytes audio = Audio(n);
        const auto frameSize = static_cast<std::int32_t>(frame.size());
        const auto audioSize = static_cast<std::int32_t>(audio.size());
        // Both branches write the same data in the same order, picture then sound; a record takes
        // the pair in one call.
        if (interleaved) {
            ok &= AVIWRITERECORD(file, 1, db, frame.bytes(), frameSize, 2, wb, audio.bytes(),
                                 audioSize) == AVI_WRITE_OK;
        } else {
            ok &= AVIWRITETOSTREAM(file, 1, db, frame.bytes(), frameSize) == AVI_WRITE_OK;
            ok &= AVIWRITETOSTREAM(file, 2, wb, audio.bytes(), audioSize) == AVI_WRITE_OK;
        }
    }
    AVICLOSE(file);
    return ok;
}

// The frames as ffmpeg's rgb24 output gives them: rows top first.
std::string ExpectedRgb() {
    std::string rgb;
    for (std::uint32_t n = 0; n < kFrames; ++n)
        for (std::uint32_t top = 0; top < kHeight; ++top)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // Undoes the bottom-first storage: top 0 is stored row 23. The first pixel of
                // frame 0 has index 299 - 256 = 43, so red 43, green 212, blue 215.
                const std::uint8_t i = PixelAt(x, kHeight - 1 - top, n);
                rgb += static_cast<char>(Red(i));
                rgb += static_cast<char>(Green(i));
                rgb += static_cast<char>(Blue(i));
            }
    return rgb;
}

std::string ExpectedSamples() {
    std::string pcm;
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        const Bytes audio = Audio(n);
        pcm.append(reinterpret_cast<const char*>(audio.bytes()), audio.size());
    }
    return pcm;
}

class InteropWrite : public WrittenFileTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        WrittenFileTest::SetUp();
        // A failed write is fatal here, so the test body does not run. It is checked even when the
        // tool is missing, since the skip comes later.
        ASSERT_TRUE(WriteMovie(path_, GetParam()));
    }
    // The quotes keep the shell from splitting a path with spaces; the path itself must hold no
    // single quote.
    std::string Quoted() const { return "'" + path_ + "'"; }
};

// The entries are read by name: the order and layout in which ffprobe prints
// them are its own and may change with its version.
TEST_P(InteropWrite, FfprobeReportsTheStreamsTheHeadersGive) {
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    const std::vector<Probed> streams =
        Probe(path_,
              "stream=codec_type,codec_name,width,height,pix_fmt,nb_read_frames,sample_rate,"
              "channels",
              "-count_frames");
    ASSERT_EQ(streams.size(), 2u);
    const Probed& video = streams[0];
    const Probed& audio = streams[1];
    EXPECT_EQ(video.at("codec_type"), "video");
    EXPECT_EQ(video.at("codec_name"), "rawvideo");
    EXPECT_EQ(video.at("width"), "32");
    EXPECT_EQ(video.at("height"), "24");
    EXPECT_EQ(video.at("pix_fmt"), "pal8");
    EXPECT_EQ(video.at("nb_read_frames"), "12");
    EXPECT_EQ(audio.at("codec_type"), "audio");
    EXPECT_EQ(audio.at("codec_name"), "pcm_s16le");
    EXPECT_EQ(audio.at("sample_rate"), "8000");
    EXPECT_EQ(audio.at("channels"), "1");
}

TEST_P(InteropWrite, FfmpegDecodesTheExactPixelsAndSamples) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    int status = 0;
    // No 2>&1 here: standard output carries the raw pixels, and a message mixed in would spoil the
    // comparison.
    const std::string rgb = RunCommand(
        "ffmpeg -v error -i " + Quoted() + " -map 0:v -f rawvideo -pix_fmt rgb24 -", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rgb.size(), std::size_t{kFrames} * kWidth * kHeight * 3);
    // EXPECT_TRUE on ==, not EXPECT_EQ, keeps 27648 bytes of binary out of the failure message;
    // the size check before it tells a short stream from wrong pixels.
    EXPECT_TRUE(rgb == ExpectedRgb()) << "the decoded pixels differ";
    const std::string pcm =
        RunCommand("ffmpeg -v error -i " + Quoted() + " -map 0:a -f s16le -", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pcm.size(), std::size_t{kFrames} * kSamplesPerFrame * 2);
    EXPECT_TRUE(pcm == ExpectedSamples()) << "the decoded samples differ";
}

TEST_P(InteropWrite, GStreamerDemuxesBothStreams) {
    if (!HaveTool("gst-launch-1.0")) GTEST_SKIP() << "GStreamer is not installed";
    // The audio as the demuxer hands it on, byte for byte; the video buffers
    // one file each, counted, and their pixels compared: GStreamer's raw video
    // is top row first, its palette after the pixels. What gst-launch prints
    // of them is its own, and changes with its version.
    const std::string pcm = dir_.File("audio.raw");
    const std::string frames = dir_.File("frames");
    ASSERT_TRUE(RunShell("mkdir " + Quote(frames)));
    int status = 0;
    const std::string out = RunCommand(
        "gst-launch-1.0 -q filesrc location=" + Quoted() +
            " ! avidemux name=d d.audio_0 ! queue ! filesink location=" + Quote(pcm) +
            " d.video_0 ! queue ! multifilesink location=" + Quote(frames + "/%03d") + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    const std::vector<std::string> buffers = FilesIn(frames);
    ASSERT_EQ(buffers.size(), kFrames) << out;
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        const Bytes buffer = ReadFile(frames + "/" + buffers[n]);
        ASSERT_GE(buffer.size(), std::size_t{kWidth} * kHeight) << "buffer " << n;
        bool same = true;
        for (std::uint32_t top = 0; top < kHeight; ++top)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                same = same && buffer.data[top * kWidth + x] == PixelAt(x, kHeight - 1 - top, n);
        EXPECT_TRUE(same) << "the pixels of buffer " << n << " differ";
    }
    const Bytes audio = ReadFile(pcm);
    EXPECT_TRUE(std::string(audio.data.begin(), audio.data.end()) == ExpectedSamples())
        << "GStreamer's samples differ";
}

// gst-discoverer-1.0 prints for people: its lines are compared without their
// indentation, each line a field.
TEST_P(InteropWrite, GStreamerDiscovererDescribesBothStreams) {
    if (!HaveTool("gst-discoverer-1.0")) GTEST_SKIP() << "gst-discoverer-1.0 is not installed";
    int status = 0;
    const std::string out = RunCommand("gst-discoverer-1.0 " + Quoted() + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        const std::vector<std::string> words = Words(line);
        std::string joined;
        for (const std::string& word : words)
            joined += (joined.empty() ? "" : " ") + word;
        lines.push_back(joined);
    }
    const auto has = [&lines](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_NE(out.find("Audio Video Interleave"), std::string::npos) << out;
    for (const char* field : {"Width: 32", "Height: 24", "Frame rate: 10/1", "Sample rate: 8000",
                              "Duration: 0:00:01.200000000"})
        EXPECT_TRUE(has(field)) << field << "\n" << out;
}

// mediainfo's values by word: a line end or spacing of another version
// does not count.
TEST_P(InteropWrite, MediainfoRecognisesTheFile) {
    if (!HaveTool("mediainfo")) GTEST_SKIP() << "mediainfo is not installed";
    int status = 0;
    const std::string out = RunCommand(
        "mediainfo --Inform='General;%Format% %VideoCount% %AudioCount%' " + Quoted(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Words(out), (std::vector<std::string>{"AVI", "1", "1"})) << out;
    const std::string video =
        RunCommand("mediainfo --Inform='Video;%Width%x%Height% %FrameCount%' " + Quoted(), &status);
    EXPECT_EQ(Words(video), (std::vector<std::string>{"32x24", "12"})) << video;
}

// Bool() gives false and true, so the tests run on both layouts. The suffixes must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(PlainAndInterleaved, InteropWrite, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Records" : "Plain";
                         });

} // namespace

} // namespace zebavi::test
