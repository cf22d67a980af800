// zebavi demo: the file it writes decodes in ffmpeg to exactly the pixels and
// samples stored in it, and the peers report its streams right.
#include <gtest/gtest.h>

#include <set>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

// Runs zebavi demo once for the whole suite and checks the one file it leaves from three sides:
// the tool's own printed summary, a decode by ffmpeg, and what other media programs report. The
// expected pixels and samples are not computed here but read back through the library into this
// struct, in the layout that ffmpeg's decode is compared in. The tests only read the file, so they
// can run in any order.
struct Stored {
    std::vector<std::uint8_t> rgb; // every frame, top row first
    std::vector<std::uint8_t> pcm;
    std::size_t frames = 0;
};

// The demo's frames and samples as the library reads them back: 8-bit rows
// bottom-up through the stream's colour table, and the 01wb chunks in order.
Stored ReadThroughLibrary(const std::string& path) {
    Stored stored;
    MainAVIHeader main{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &main, sizeof main);
    // The empty result has no frames, which the caller's check for 45 turns into a failure.
    if (file == nullptr) return stored;
    // Room for a 40-byte bitmap header and 256 colour entries of 4 bytes each.
    std::vector<std::uint8_t> format(40 + 1024);
    EXPECT_EQ(AVIGETSTREAMFORMAT(file, 0, format.data(), static_cast<std::int32_t>(format.size())),
              1);
    const int width = 160, height = 120;
    std::int32_t length = 0;
    std::vector<std::uint8_t> chunk;
    for (std::int32_t n = 0; AVIGETCHUNKINFO(file, 0, n, &length, nullptr, nullptr) == 1; ++n) {
        chunk.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(AVIGETCHUNK(file, 0, n, chunk.data(), length), 1);
        // The last stored row is the top one, so counting down gives top row first. Rows follow
        // each other without padding because 160 is already a multiple of 4.
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) {
                // Pixel value 5 finds its entry at 40 + 4 * 5 = 60. Entries are stored blue,
                // green, red, so the bytes are added in reverse.
                const std::uint8_t* quad =
                    &format[40 + 4 * chunk[static_cast<std::size_t>(y) * width + x]];
                stored.rgb.insert(stored.rgb.end(), {quad[2], quad[1], quad[0]});
            }
        }
        ++stored.frames;
    }
    for (std::int32_t n = 0; AVIGETCHUNKINFO(file, 1, n, &length, nullptr, nullptr) == 1; ++n) {
        chunk.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(AVIGETCHUNK(file, 1, n, chunk.data(), length), 1);
        stored.pcm.insert(stored.pcm.end(), chunk.begin(), chunk.end());
    }
    AVICLOSE(file);
    return stored;
}

class Demo : public testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so the folder and the run are static to
    // be shared. The folder comes first because the run writes into it.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        run_ = new ToolRun(RunZebavi({"demo", dir_->File("demo.avi")}));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete dir_;
    }
    static std::string File() { return dir_->File("demo.avi"); }
    static TempDir* dir_;
    static ToolRun* run_;
};
TempDir* Demo::dir_ = nullptr;
ToolRun* Demo::run_ = nullptr;

TEST_F(Demo, WritesAnInterleavedFileAndPrintsItsInfo) {
    ASSERT_EQ(run_->status, 0) << run_->err;
    EXPECT_EQ(run_->err, "") << "no progress line when stderr is not a terminal";
    EXPECT_NE(run_->out.find("45 frames, 2 streams, 160x120"), std::string::npos) << run_->out;
    EXPECT_NE(run_->out.find("flags: HASINDEX ISINTERLEAVED"), std::string::npos) << run_->out;
    // 45 frames of 160 * 120 one-byte pixels are 864000 bytes.
    EXPECT_NE(run_->out.find("chunks: 45, 864000 bytes (45 db)"), std::string::npos) << run_->out;
    const Bytes bytes = ReadFile(File());
    const std::string text(bytes.data.begin(), bytes.data.end());
    // The four-character list type, with its trailing space, is followed directly by the id of the
    // first chunk in the record.
    EXPECT_NE(text.find("rec 00db"), std::string::npos) << "frames travel in records";
}

TEST_F(Demo, DecodesInFfmpegToThePixelsAndSamplesStored) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(run_->status, 0) << run_->err;
    const Stored stored = ReadThroughLibrary(File());
    ASSERT_EQ(stored.frames, 45u);
    EXPECT_EQ(FfmpegVideoRgb(File()).data, stored.rgb);
    // Three seconds of 22050 samples at 2 bytes each: 132300 bytes.
    EXPECT_EQ(stored.pcm.size(), 22050u * 2 * 3);
    EXPECT_EQ(FfmpegAudioS16(File()).data, stored.pcm);

    // An animation, not a still: frames differ and hold many colours.
    const std::size_t frameBytes = 160 * 120 * 3;
    EXPECT_NE(std::vector<std::uint8_t>(stored.rgb.begin(), stored.rgb.begin() + frameBytes),
              std::vector<std::uint8_t>(stored.rgb.begin() + frameBytes,
                                        stored.rgb.begin() + 2 * frameBytes));
    // Each pixel is packed into one number, red highest: 0x12, 0x34, 0x56 becomes 0x123456. Only
    // the first frame is counted, and an 8-bit frame cannot pass 256 colours.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < frameBytes; i += 3)
        colours.insert(stored.rgb[i] << 16 | stored.rgb[i + 1] << 8 | stored.rgb[i + 2]);
    EXPECT_GT(colours.size(), 40u);
}

// Each peer's values are read by name or by word: the order and layout in
// which a version prints them are its own.
TEST_F(Demo, PeersReportTheStreams) {
    if (!HaveTool("ffprobe") || !HaveTool("gst-discoverer-1.0") || !HaveTool("mediainfo"))
        GTEST_SKIP() << "ffprobe, GStreamer or mediainfo is not installed";
    ASSERT_EQ(run_->status, 0) << run_->err;
    const std::vector<Probed> streams =
        Probe(File(), "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_frames,sample_rate,"
                      "channels");
    // The whole list is compared, so an extra stream or a changed order fails too. For audio
    // nb_frames counts samples: 22050 * 3 = 66150.
    EXPECT_EQ(streams, (std::vector<Probed>{{{"codec_name", "rawvideo"},
                                             {"width", "160"},
                                             {"height", "120"},
                                             {"pix_fmt", "pal8"},
                                             {"r_frame_rate", "15/1"},
                                             {"nb_frames", "45"}},
                                            {{"codec_name", "pcm_s16le"},
                                             {"sample_rate", "22050"},
                                             {"channels", "1"},
                                             {"r_frame_rate", "0/0"},
                                             {"nb_frames", "66150"}}}));
    const std::string gst = CommandOutput("gst-discoverer-1.0 " + Quote(File()));
    for (const char* expected : {"Duration: 0:00:03.000000000", "Width: 160", "Height: 120",
                                 "Frame rate: 15/1", "Sample rate: 22050", "Channels: 1"})
        EXPECT_NE(gst.find(expected), std::string::npos) << expected << "\n" << gst;
    // The frame rate as a number: how many decimals a version prints is its own.
    const std::vector<std::string> video = Words(CommandOutput(
        "mediainfo --Inform='Video;%Width%x%Height% %FrameCount% %FrameRate%' " + Quote(File())));
    // The words are indexed below, so a missing value has to stop the test here.
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0], "160x120");
    EXPECT_EQ(video[1], "45");
    EXPECT_DOUBLE_EQ(std::stod(video[2]), 15.0) << video[2];
}

} // namespace

} // namespace zebavi::test
