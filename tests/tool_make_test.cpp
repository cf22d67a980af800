// zebavi make: the files it writes decode in ffmpeg to exactly the pixels and
// samples given, and ffprobe, GStreamer and mediainfo read their headers right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

// A BMP or AVI row is filled up to a multiple of four bytes: 33 bytes become 36 at 8 bits, and 99
// become 100 at 24 bits. Padding miscounted on either side would shift the rows that follow.
constexpr int kWidth = 33; // odd: rows carry padding in both BMP and AVI
constexpr int kHeight = 17;

// The indexes stay within 0 to 15, the range Colors fills. Seven is odd, so sixteen consecutive
// pixels use each index once, and each row starts seven further on than the one above (33 * 7 mod
// 16). Seed 1 starts at 15 instead of 0, so swapped frames show.
std::vector<std::uint8_t> Pixels(int seed) {
    std::vector<std::uint8_t> pixels(kWidth * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 31) % 16);
    return pixels;
}

std::vector<std::uint32_t> Colors(int seed) {
    std::vector<std::uint32_t> colors;
    // Five shares no factor with 16, so each multiple comes up once whatever the seed. The
    // largest, 15, gives 0xF1C599, so no channel carries into the next. Index 0 under seed 3 is
    // the colour of index 7 under seed 0.
    for (std::uint32_t i = 0; i < 16; ++i) // distinct colours, order shuffled by seed
        colors.push_back(((i * 5 + static_cast<std::uint32_t>(seed)) % 16) * 0x0F0B07 + 0x102030);
    return colors;
}

// The count is of 16-bit values over all channels, not of sample frames. The cast wraps at 65536
// (value 68 is 913); since 977 is odd, no value comes back within 65536 of them, so lost or moved
// sound shows.
Bytes Samples(std::size_t count) {
    Bytes samples;
    for (std::size_t i = 0; i < count; ++i)
        samples.U16(static_cast<std::uint16_t>(i * 977 + 13));
    return samples;
}

bool HavePeers() {
    return HaveTool("ffmpeg") && HaveTool("ffprobe");
}

// The parameter says whether --interleave is passed. The pixels and samples expected are the same
// either way.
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
        // The colours are looked up through the frame's own table, so the expected bytes do not
        // depend on how the movie numbers them: a remapped index passes only if it still names the
        // same colour.
        const auto rgb = ToRgb(colors, pixels);
        expected.insert(expected.end(), rgb.begin(), rgb.end());
        args.push_back(dir.File("f" + std::to_string(f) + ".bmp"));
    }
    // That is 4800 values, 2400 for each channel, which last as long as three frames at 10 per
    // second.
    const Bytes samples = Samples(2 * 8000 * 3 / 10); // 0.3 s of stereo at 8000 Hz
    WriteWav(dir.File("in.wav"), 1, 2, 8000, 16, samples);
    args.insert(args.end(), {"--fps", "10", "--audio", dir.File("in.wav")});
    if (interleave) args.push_back("--interleave");

    const ToolRun run = RunZebavi(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The five are three bitmaps, in.wav and out.avi.
    EXPECT_EQ(FilesIn(dir.path()).size(), 5u) << "no temporary file is left";
    EXPECT_EQ(FfmpegVideoRgb(dir.File("out.avi")).data, expected);
    EXPECT_EQ(FfmpegAudioS16(dir.File("out.avi")).data, samples.data);

    const Bytes file = ReadFile(dir.File("out.avi"));
    const std::string text(file.data.begin(), file.data.end());
    // Comparing with the parameter checks both directions: the record lists must be there with the
    // option and absent without it.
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
    // The options reach convert just before the output name. Twelve colours fit the sixteen a
    // 4-bit index can name; 200 need 8 bits.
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
            // The true-colour cases use seeds 1 and 2, so a repeated or swapped frame would show.
            const int seed = c.palette ? 1 : f + 1;
            // A width of 37 needs padding at each depth: 111 bytes become 112, 37 become 40, and
            // at 4 bits 19 become 20, with half of the last pixel byte unused.
            ASSERT_TRUE(RunShell(convert + " -seed " + std::to_string(seed) +
                                 " -size 37x21 plasma:fractal " + c.options + " " + Quote(bmp)))
                << c.name;
            // The expected pixels are read back from the finished bitmap, not from the plasma
            // picture, so the reduction to a palette is already in them.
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
    // Quoting happens twice: each path for the inner shell, then below the whole command, which
    // script takes as the single argument of -c.
    const std::string command = Quote(std::string(ZEBAVI_BINARY_DIR) + "/tools/zebavi") + " make " +
                                Quote(dir.File("out.avi")) + " " + Quote(dir.File("a.bmp")) + " " +
                                Quote(dir.File("a.bmp"));
    // The terminal carries stdout and stderr together, so one string holds both the progress line
    // and the summary. The typescript file goes to /dev/null.
    const std::string terminal = CommandOutput("script -qec " + Quote(command) + " /dev/null");
    EXPECT_NE(terminal.find("make 2 of 2"), std::string::npos) << terminal;
    // A carriage return and the erase-to-end-of-line code must come directly before the summary,
    // or remains of the longer progress text could stay beside it.
    EXPECT_NE(terminal.find("\r\033[Kwrote "), std::string::npos) << terminal;

    const ToolRun piped = RunZebavi({"make", dir.File("out.avi"), dir.File("a.bmp")});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

} // namespace

// PNG and JPEG frames. ffmpeg reads each file made, and its decode is the
// pictures' as ImageMagick or ffmpeg decodes the frames given.
namespace {

const std::string kConvert = "/usr/bin/convert";

// The chunks of stream 0 of an AVI file, through the C interface.
std::vector<std::vector<std::uint8_t>> VideoChunks(const std::string& path) {
    std::vector<std::vector<std::uint8_t>> chunks;
    MainAVIHeader main{};
    AVIFILEREC* file = AVIOPEN(path.c_str(), MMIO_READ, &main, sizeof main);
    if (file == nullptr) return chunks;
    std::int32_t length = 0;
    std::uint16_t kind = 0;
    for (std::int32_t n = 0; AVIGETCHUNKINFO(file, 0, n, &length, nullptr, &kind) == 1; ++n) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
        if (AVIGETCHUNK(file, 0, n, data.data(), length) != 1) break;
        chunks.push_back(std::move(data));
    }
    AVICLOSE(file);
    return chunks;
}

// PNG frames of the colour types ImageMagick writes, 8 bits a sample: the
// movie holds their colours (an alpha channel dropped) exactly.
TEST(MakeFromPictures, PngFramesOfEveryColourType) {
    if (!HavePeers() || !HaveTool(kConvert))
        GTEST_SKIP() << "ImageMagick or ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* options; // before the output, whose prefix chooses the PNG kind
        int colourType;      // the IHDR's, to show the case is what it says
    };
    const Case cases[] = {
        {"RGB", "PNG24:", 2},
        {"RGBA", "PNG32:", 6},
        {"palette", "-colors 40 PNG8:", 3},
        {"grey", "-colorspace Gray -depth 8 PNG:", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"make", dir.File("out.avi"), "--fps", "5"};
        std::string expected;
        for (int f = 0; f < 2; ++f) {
            const std::string png = dir.File("f" + std::to_string(f) + ".png");
            const std::string options = c.options;
            const std::size_t split = options.rfind(' ');
            const std::string before = split == std::string::npos ? "" : options.substr(0, split);
            const std::string prefix = options.substr(split == std::string::npos ? 0 : split + 1);
            ASSERT_TRUE(RunShell(kConvert + " -seed " + std::to_string(f + 1) +
                                 " -size 37x21 plasma:fractal " + before + " " + prefix +
                                 Quote(png)))
                << c.name;
            const Bytes file = ReadFile(png);
            ASSERT_GT(file.size(), 26u);
            ASSERT_EQ(file.data[24], 8) << c.name << ": 8 bits a sample";
            ASSERT_EQ(file.data[25], c.colourType) << c.name;
            expected += CommandOutput(kConvert + " " + Quote(png) + " -depth 8 rgb:-");
            args.push_back(png);
        }
        const ToolRun run = RunZebavi(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.out.find("37x21 24-bit"), std::string::npos) << run.out;
        const Bytes decoded = FfmpegVideoRgb(dir.File("out.avi"));
        EXPECT_EQ(std::string(decoded.data.begin(), decoded.data.end()), expected) << c.name;
    }
}

// JPEG frames become an MJPEG stream whose chunks are the files as they
// are, which ffmpeg decodes as it decodes the files; --codec raw decodes
// them (within JPEG rounding of ffmpeg, 4 levels: see tool_sheet_test.cpp);
// and an MJPEG movie is made again from the JPEG files frames writes.
TEST(MakeFromPictures, JpegFramesBecomeMjpegAsTheyAre) {
    if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=36x20:rate=5 -frames:v 4 -c:v "
                         "mjpeg -q:v 3 -pix_fmt yuvj444p -y " +
                         Quote(dir.File("j%d.jpg"))));
    std::vector<std::string> args = {"make", dir.File("out.avi"), "--fps", "5"};
    std::vector<std::vector<std::uint8_t>> files;
    for (int f = 1; f <= 4; ++f) {
        args.push_back(dir.File("j" + std::to_string(f) + ".jpg"));
        files.push_back(ReadFile(args.back()).data);
    }
    const ToolRun run = RunZebavi(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("MJPEG"), std::string::npos) << run.out;
    EXPECT_EQ(VideoChunks(dir.File("out.avi")), files);
    EXPECT_EQ(
        Probe(dir.File("out.avi"), "stream=codec_name,width,height,nb_frames"),
        (std::vector<Probed>{
            {{"codec_name", "mjpeg"}, {"width", "36"}, {"height", "20"}, {"nb_frames", "4"}}}));
    const Bytes pictures = FfmpegVideoRgb(dir.File("j%d.jpg"), "-framerate 5 -start_number 1");
    ASSERT_EQ(pictures.size(), 4u * 36 * 20 * 3);
    EXPECT_EQ(FfmpegVideoRgb(dir.File("out.avi")).data, pictures.data);

    args[1] = dir.File("raw.avi");
    args.insert(args.end(), {"--codec", "raw"});
    ASSERT_EQ(RunZebavi(args).status, 0);
    EXPECT_EQ(Probe(dir.File("raw.avi"), "stream=codec_name")[0].at("codec_name"), "rawvideo");
    const Bytes raw = FfmpegVideoRgb(dir.File("raw.avi"));
    ASSERT_EQ(raw.size(), pictures.size());
    int worst = 0;
    for (std::size_t i = 0; i < raw.size(); ++i)
        worst = std::max(worst, std::abs(int{raw.data[i]} - int{pictures.data[i]}));
    EXPECT_LE(worst, 4);

    // ffmpeg's MJPEG movie, its frames as JPEG files, and a movie of those.
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=48x32:rate=5:duration=1 -c:v "
                         "mjpeg -y " +
                         Quote(dir.File("camera.avi"))));
    ASSERT_EQ(RunZebavi({"frames", dir.File("camera.avi"), dir.File("frames")}).status, 0);
    std::vector<std::string> again = {"make", dir.File("again.avi")};
    for (const std::string& name : FilesIn(dir.File("frames")))
        again.push_back(dir.File("frames/" + name));
    ASSERT_EQ(again.size(), 7u);
    ASSERT_EQ(RunZebavi(again).status, 0);
    EXPECT_EQ(VideoChunks(dir.File("again.avi")), VideoChunks(dir.File("camera.avi")));
}

TEST(MakeFromPictures, RefusesFramesThatDoNotFit) {
    if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=36x20:rate=5 -frames:v 1 -c:v "
                         "mjpeg -y " +
                         Quote(dir.File("a.jpg")) +
                         " && ffmpeg -v error -f lavfi -i testsrc=size=16x16:rate=5 -frames:v 1 "
                         "-c:v mjpeg -y " +
                         Quote(dir.File("small.jpg")) +
                         " && ffmpeg -v error -f lavfi -i testsrc=size=36x20:rate=5 -frames:v 1 "
                         "-y " +
                         Quote(dir.File("a.png"))));
    WriteBmp8(dir.File("a.bmp"), 36, 20, {0, 0xFFFFFF}, std::vector<std::uint8_t>(36 * 20, 1));
    struct Case {
        std::vector<std::string> frames;
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"a.jpg", "a.png"}, {}, 1, "a.png: a PNG file; the frames of an MJPEG movie are JPEG"},
        {{"a.jpg", "small.jpg"}, {}, 1, "small.jpg: the frame is 16x16, the first frame is 36x20"},
        {{"a.bmp", "a.jpg"}, {"--codec", "mjpeg"}, 1, "this is a BMP file"},
        {{"a.bmp", "a.jpg"},
         {},
         1,
         "a.jpg: the frame is 36x20 24-bit, the first frame is 36x20 8-bit"},
        {{"a.jpg"}, {"--codec", "rle8"}, 1, "--codec rle8 takes frames of 8 bits or fewer"},
        {{"a.jpg"}, {"--codec", "mpeg4"}, 2, "--codec is raw, rle8 or mjpeg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"make", dir.File("out.avi")};
        for (const std::string& f : c.frames)
            args.push_back(dir.File(f));
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunZebavi(args);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(RunShell("test -e " + Quote(dir.File("out.avi")))) << c.message;
    }
}

// A PNG chunk: big-endian length, type, data and a CRC (zero here: the
// tool's decoder does not check it).
Bytes PngChunk(const char* type, const Bytes& data, std::uint32_t declared) {
    Bytes b;
    for (int shift = 24; shift >= 0; shift -= 8)
        b.U8(static_cast<std::uint8_t>(declared >> shift));
    return b.FourCC(type).Append(data).U32(0);
}

// A 1 x 1 RGB PNG built byte by byte, whole and with a second IDAT chunk that
// declares nearly 2 GiB in a file of 60 bytes: the first makes a movie, the
// second is refused before the decoder sizes a buffer by that length.
TEST(MakeFromPictures, RefusesAPngChunkThatRunsPastTheEnd) {
    const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes header{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}; // 1 x 1, 8-bit RGB
    // zlib: a stored block of one row, filter 0 and the pixel 10 20 30.
    const Bytes row{0x78, 0x01, 0x01, 4, 0, 0xFB, 0xFF, 0, 10, 20, 30, 0x00, 0x68, 0x00, 0x3D};
    Bytes whole = Bytes(signature).Append(PngChunk("IHDR", header, 13));
    whole.Append(PngChunk("IDAT", row, static_cast<std::uint32_t>(row.size())));
    Bytes declared = whole;
    declared.Append(PngChunk("IDAT", {0}, 0x7FFFF000u));
    const Bytes end = PngChunk("IEND", {}, 0);
    whole.Append(end);
    declared.Append(end);
    TempDir dir;
    WriteFile(dir.File("whole.png"), whole);
    WriteFile(dir.File("declared.png"), declared);
    const ToolRun made = RunZebavi({"make", dir.File("whole.avi"), dir.File("whole.png")});
    EXPECT_EQ(made.status, 0) << made.err;
    const ToolRun refused = RunZebavi({"make", dir.File("declared.avi"), dir.File("declared.png")});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("declared.png: a PNG chunk runs past the end of the file"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(RunShell("test -e " + Quote(dir.File("declared.avi"))));
}

} // namespace

} // namespace zebavi::test
