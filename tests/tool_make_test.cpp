// zebavi make: the files it writes decode in ffmpeg to exactly the pixels and
// samples given, and ffprobe, GStreamer and mediainfo read their headers right.
#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

constexpr int kWidth = 33; // odd: rows carry padding in both BMP and AVI
constexpr int kHeight = 17;

std::vector<std::uint8_t> Pixels(int seed) {
    std::vector<std::uint8_t> pixels(kWidth * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 31) % 16);
    return pixels;
}

std::vector<std::uint32_t> Colors(int seed) {
    std::vector<std::uint32_t> colors;
    for (std::uint32_t i = 0; i < 16; ++i) // distinct colours, order shuffled by seed
        colors.push_back(((i * 5 + static_cast<std::uint32_t>(seed)) % 16) * 0x0F0B07 + 0x102030);
    return colors;
}

Bytes Samples(std::size_t count) {
    Bytes samples;
    for (std::size_t i = 0; i < count; ++i)
        samples.U16(static_cast<std::uint16_t>(i * 977 + 13));
    return samples;
}

bool HavePeers() {
    return HaveTool("ffmpeg") && HaveTool("ffprobe");
}

class MakeDecodes : public testing::TestWithParam<bool> {};

// Three 8-bit frames, the second with its colour table in another order (its
// pixels must be remapped onto the first frame's palette), and stereo audio.
TEST_P(MakeDecodes, EightBitFramesAndAudioExactly) {
    if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    const bool interleave = GetParam();
    TempDir dir;
    std::vector<std::uint8_t> expected;
    std::vector<std::string> args = {"make", dir.File("out.avi")};
    for (int f = 0; f < 3; ++f) {
        const auto colors = Colors(f == 1 ? 3 : 0);
        const auto pixels = Pixels(f);
        WriteBmp8(dir.File("f" + std::to_string(f) + ".bmp"), kWidth, kHeight, colors, pixels);
        const auto rgb = ToRgb(colors, pixels);
        expected.insert(expected.end(), rgb.begin(), rgb.end());
        args.push_back(dir.File("f" + std::to_string(f) + ".bmp"));
    }
    const Bytes samples = Samples(2 * 8000 * 3 / 10); // 0.3 s of stereo at 8000 Hz
    WriteWav(dir.File("in.wav"), 1, 2, 8000, 16, samples);
    args.insert(args.end(), {"--fps", "10", "--audio", dir.File("in.wav")});
    if (interleave) args.push_back("--interleave");

    const ToolRun run = RunZebavi(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FilesIn(dir.path()).size(), 5u) << "no temporary file is left";
    EXPECT_EQ(FfmpegVideoRgb(dir.File("out.avi")).data, expected);
    EXPECT_EQ(FfmpegAudioS16(dir.File("out.avi")).data, samples.data);

    const Bytes file = ReadFile(dir.File("out.avi"));
    const std::string text(file.data.begin(), file.data.end());
    EXPECT_EQ(text.find("rec ") != std::string::npos, interleave);
}

INSTANTIATE_TEST_SUITE_P(PlainAndRecords, MakeDecodes, testing::Values(false, true));

TEST(Make, TwentyFourBitFramesStayTwentyFourBit) {
    if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    std::vector<std::uint8_t> expected;
    std::vector<std::string> args = {"make", dir.File("out.avi"), "--fps", "30000/1001"};
    for (int f = 0; f < 4; ++f) {
        std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<std::uint8_t>(i * 3 + static_cast<std::size_t>(f) * 50);
        WriteBmp24(dir.File("f" + std::to_string(f) + ".bmp"), kWidth, kHeight, rgb);
        expected.insert(expected.end(), rgb.begin(), rgb.end());
        args.push_back(dir.File("f" + std::to_string(f) + ".bmp"));
    }
    const ToolRun run = RunZebavi(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FfmpegVideoRgb(dir.File("out.avi")).data, expected);
    // ffprobe's entries by name: the order in which it prints them is its own.
    EXPECT_EQ(Probe(dir.File("out.avi"), "stream=codec_name,width,height,r_frame_rate,nb_frames",
                    "-select_streams v:0"),
              (std::vector<Probed>{{{"codec_name", "rawvideo"},
                                    {"width", "33"},
                                    {"height", "17"},
                                    {"r_frame_rate", "30000/1001"},
                                    {"nb_frames", "4"}}}));
}

// The headers as three independent readers report them.
TEST(Make, PeersReportTheStreams) {
    if (!HavePeers() || !HaveTool("gst-discoverer-1.0") || !HaveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg, GStreamer or mediainfo is not installed";
    TempDir dir;
    std::vector<std::string> args = {"make",         dir.File("out.avi"), "--fps",           "12",
                                     "--interleave", "--audio",           dir.File("in.wav")};
    for (int f = 0; f < 6; ++f) {
        WriteBmp8(dir.File("f" + std::to_string(f) + ".bmp"), kWidth, kHeight, Colors(0),
                  Pixels(f));
        args.push_back(dir.File("f" + std::to_string(f) + ".bmp"));
    }
    WriteWav(dir.File("in.wav"), 1, 1, 11025, 16, Samples(11025 / 2));
    const ToolRun run = RunZebavi(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string avi = Quote(dir.File("out.avi"));

    // Each peer's values by name or by word: the order and layout in which a
    // version prints them are its own.
    EXPECT_EQ(Probe(dir.File("out.avi"), "stream=codec_type,codec_name,width,height,r_frame_rate,"
                                         "nb_frames,sample_rate,channels"),
              (std::vector<Probed>{{{"codec_name", "rawvideo"},
                                    {"codec_type", "video"},
                                    {"width", "33"},
                                    {"height", "17"},
                                    {"r_frame_rate", "12/1"},
                                    {"nb_frames", "6"}},
                                   {{"codec_name", "pcm_s16le"},
                                    {"codec_type", "audio"},
                                    {"sample_rate", "11025"},
                                    {"channels", "1"},
                                    {"r_frame_rate", "0/0"},
                                    {"nb_frames", "5512"}}}));

    const std::string gst = CommandOutput("gst-discoverer-1.0 " + avi);
    EXPECT_NE(gst.find("Width: 33"), std::string::npos) << gst;
    EXPECT_NE(gst.find("Height: 17"), std::string::npos) << gst;
    EXPECT_NE(gst.find("Frame rate: 12/1"), std::string::npos) << gst;
    EXPECT_NE(gst.find("Sample rate: 11025"), std::string::npos) << gst;
    EXPECT_NE(gst.find("Duration: 0:00:00.500000000"), std::string::npos) << gst;

    // The frame rate as a number: how many decimals a version prints is its own.
    const std::vector<std::string> video = Words(CommandOutput(
        "mediainfo --Inform='Video;%Width%x%Height% %FrameCount% %FrameRate%' " + avi));
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[0], "33x17");
    EXPECT_EQ(video[1], "6");
    EXPECT_DOUBLE_EQ(std::stod(video[2]), 12.0) << video[2];
    EXPECT_EQ(Words(CommandOutput(
                  "mediainfo --Inform='Audio;%SamplingRate% %Channels% %BitDepth%' " + avi)),
              (std::vector<std::string>{"11025", "1", "16"}));
}

// Bitmaps as ImageMagick writes them (its own header versions and depths).
TEST(Make, AcceptsImageMagickBitmaps) {
    const std::string convert = "/usr/bin/convert";
    if (!HavePeers() || !HaveTool(convert))
        GTEST_SKIP() << "ImageMagick or ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* options;
        bool palette; // both frames the same picture, so their colour tables agree
    };
    const Case cases[] = {
        {"24-bit", "-type TrueColor", false},
        {"bmp3 24-bit", "-type TrueColor -define bmp:format=bmp3", false},
        {"8-bit", "-type Palette -colors 200", true},
        {"4-bit", "-type Palette -colors 12", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"make", dir.File("out.avi")};
        std::string expected;
        for (int f = 0; f < 2; ++f) {
            const std::string bmp = dir.File("f" + std::to_string(f) + ".bmp");
            const int seed = c.palette ? 1 : f + 1;
            ASSERT_TRUE(RunShell(convert + " -seed " + std::to_string(seed) +
                                 " -size 37x21 plasma:fractal " + c.options + " " + Quote(bmp)))
                << c.name;
            expected += CommandOutput(convert + " " + Quote(bmp) + " -depth 8 rgb:-");
            args.push_back(bmp);
        }
        const ToolRun run = RunZebavi(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const Bytes decoded = FfmpegVideoRgb(dir.File("out.avi"));
        EXPECT_EQ(std::string(decoded.data.begin(), decoded.data.end()), expected) << c.name;
    }
}

} // namespace

namespace {

// Under a terminal (script(1) gives one) make draws its progress line on
// stderr and clears it before the summary; without one it draws nothing.
TEST(Make, ShowsProgressOnlyOnATerminal) {
    if (!HaveTool("script")) GTEST_SKIP() << "script(1) is not installed";
    TempDir dir;
    WriteBmp8(dir.File("a.bmp"), 4, 4, {0xFFFFFF, 0}, std::vector<std::uint8_t>(16, 1));
    const std::string command = Quote(std::string(ZEBAVI_BINARY_DIR) + "/tools/zebavi") + " make " +
                                Quote(dir.File("out.avi")) + " " + Quote(dir.File("a.bmp")) + " " +
                                Quote(dir.File("a.bmp"));
    const std::string terminal = CommandOutput("script -qec " + Quote(command) + " /dev/null");
    EXPECT_NE(terminal.find("make 2 of 2"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\r\033[Kwrote "), std::string::npos) << terminal;

    const ToolRun piped = RunZebavi({"make", dir.File("out.avi"), dir.File("a.bmp")});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

} // namespace

} // namespace zebavi::test
