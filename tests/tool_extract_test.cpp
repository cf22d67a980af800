// zebavi frames and zebavi audio on files that ffmpeg and GStreamer wrote give
// the same pixels and samples as ffmpeg's own decode of those files.
#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

// ffmpeg's decode of the frames zebavi wrote, in order.
Bytes DecodeFrames(const std::string& dir, const std::string& extension, int first) {
    // The rate equals that of the clips the tests generate. The start number is passed because a
    // range run begins its files at 2, not 0.
    return FfmpegVideoRgb(dir + "/frame_%06d." + extension,
                          "-framerate 5 -start_number " + std::to_string(first));
}

struct FfmpegCase {
    // Also becomes the test's name with everything but letters and digits stripped, so two cases
    // must still differ after that.
    const char* name;
    const char* encode; // ffmpeg options after the input
    const char* extension;
    const char* mustContain; // a chunk id that shows the case is what it says
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FfmpegCase. Without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const FfmpegCase& c, std::ostream* os) {
    *os << c.name;
}

class FramesOfFfmpegFile : public testing::TestWithParam<FfmpegCase> {};

// The reference is ffmpeg's decode of the AVI itself, and the frames zebavi wrote go through the
// same decoder, so only the pixels are compared and not the image files' headers.
TEST_P(FramesOfFfmpegFile, MatchFfmpegsDecode) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const FfmpegCase& c = GetParam();
    TempDir dir;
    const std::string avi = dir.File("in.avi");
    // 1.4 s at 5 frames a second gives 7 frames. A width of 35 makes rows of 105 bytes at 24 bits
    // and 35 at 8 bits; neither is a multiple of 4, so row padding is exercised. stats_mode=single
    // with new=1 makes a new palette for each frame, which is what puts palette changes into the
    // pal8 file.
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i \"testsrc=size=35x19:rate=5:duration=1.4,"
                         "split[a][b];[a]palettegen=stats_mode=single:max_colors=40[p];"
                         "[b][p]paletteuse=new=1\" " +
                         std::string(c.encode) + " -y " + Quote(avi)))
        << c.name;
    const Bytes file = ReadFile(avi);
    // The string is built from the whole byte range, so zero bytes in the file do not end the
    // search early.
    ASSERT_NE(std::string(file.data.begin(), file.data.end()).find(c.mustContain),
              std::string::npos)
        << c.name;

    const ToolRun run = RunZebavi({"frames", avi, dir.File("all")});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(FilesIn(dir.File("all")).size(), 7u) << c.name;
    const Bytes reference = FfmpegVideoRgb(avi);
    // Two empty decodes would compare equal and let the test pass without having looked at a
    // pixel.
    ASSERT_FALSE(reference.data.empty());
    EXPECT_EQ(DecodeFrames(dir.File("all"), c.extension, 0).data, reference.data) << c.name;

    // A range: frames 2 to 4, whatever chunks come before them.
    const ToolRun some =
        RunZebavi({"frames", avi, dir.File("some"), "--first", "2", "--count", "3"});
    ASSERT_EQ(some.status, 0) << some.err;
    const std::string ext = c.extension;
    EXPECT_EQ(FilesIn(dir.File("some")),
              (std::vector<std::string>{"frame_000002." + ext, "frame_000003." + ext,
                                        "frame_000004." + ext}));
    // The reference is packed RGB, three bytes a pixel with no row padding: 35 * 19 * 3 = 1995
    // bytes a frame. Frames 2 to 4 are therefore bytes 3990 up to, not including, 9975.
    const std::size_t frameBytes = 35 * 19 * 3;
    // In the pal8 case this fails if palette chunks are counted as frames, or if the changes that
    // come before frame 2 are not applied to it.
    EXPECT_EQ(DecodeFrames(dir.File("some"), c.extension, 2).data,
              std::vector<std::uint8_t>(reference.data.begin() + 2 * frameBytes,
                                        reference.data.begin() + 5 * frameBytes))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, FramesOfFfmpegFile,
                         testing::Values(FfmpegCase{"bgr24 top-down",
                                                    "-c:v rawvideo -pix_fmt bgr24", "bmp", "00dc"},
                                         FfmpegCase{"pal8 with palette changes",
                                                    "-c:v rawvideo -pix_fmt pal8", "bmp", "00pc"},
                                         FfmpegCase{"mjpeg", "-c:v mjpeg -q:v 3", "jpg", "00dc"}),
                         [](const testing::TestParamInfo<FfmpegCase>& info) {
                             // GoogleTest refuses parameter names with spaces or hyphens, so
                             // "bgr24 top-down" becomes "bgr24topdown". The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(FramesAndAudio, OfAGStreamerFile) {
    if (!HaveTool("ffmpeg") || !HaveTool("gst-launch-1.0"))
        GTEST_SKIP() << "ffmpeg or GStreamer is not installed";
    TempDir dir;
    const std::string avi = dir.File("gst.avi");
    // Both streams last 1.2 s: 6 frames at 5 a second, and 6 buffers of 4410 samples at 22050 Hz.
    ASSERT_TRUE(RunShell("gst-launch-1.0 -q videotestsrc num-buffers=6 pattern=ball ! "
                         "video/x-raw,format=BGR,width=35,height=19,framerate=5/1 ! mux. "
                         "audiotestsrc num-buffers=6 samplesperbuffer=4410 ! "
                         "audio/x-raw,format=S16LE,rate=22050,channels=2 ! mux. avimux name=mux ! "
                         "filesink location=" +
                         Quote(avi)));
    const ToolRun frames = RunZebavi({"frames", avi, dir.File("frames")});
    ASSERT_EQ(frames.status, 0) << frames.err;
    const Bytes reference = FfmpegVideoRgb(avi);
    ASSERT_FALSE(reference.data.empty());
    EXPECT_EQ(DecodeFrames(dir.File("frames"), "bmp", 0).data, reference.data);

    // No --stream here, so the tool has to find the sound stream by itself; the ffmpeg test below
    // names it.
    const ToolRun audio = RunZebavi({"audio", avi, dir.File("out.wav")});
    ASSERT_EQ(audio.status, 0) << audio.err;
    const Bytes samples = FfmpegAudioS16(avi);
    // 6 buffers of 4410 samples, each 2 channels of 2 bytes, make 105840 bytes. The fixed size
    // also rules out an empty reference.
    EXPECT_EQ(samples.size(), 6u * 4410 * 4);
    EXPECT_EQ(FfmpegAudioS16(dir.File("out.wav")).data, samples.data);
}

TEST(Audio, OfAnFfmpegFileMatchesFfmpegsDecode) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* codec;
        const char* channels;
    };
    for (const Case c : {Case{"pcm_s16le", "2"}, Case{"pcm_u8", "1"}}) {
        TempDir dir;
        const std::string avi = dir.File("in.avi");
        ASSERT_TRUE(
            RunShell("ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=10:duration=1 -f lavfi "
                     "-i sine=frequency=500:sample_rate=44100:duration=1 -ac " +
                     std::string(c.channels) + " -c:v rawvideo -pix_fmt bgr24 -c:a " + c.codec +
                     " -y " + Quote(avi)));
        // ffmpeg puts the video first in the file, so the sound is stream 1.
        const ToolRun run = RunZebavi({"audio", avi, dir.File("out.wav"), "--stream", "1"});
        ASSERT_EQ(run.status, 0) << c.codec << ": " << run.err;
        const Bytes reference = FfmpegAudioS16(avi);
        ASSERT_FALSE(reference.data.empty());
        // The decode is 16-bit for both codecs, so it could not tell a pcm_u8 stream copied as it
        // is from one widened to 16 bits. The codec name probed next does.
        EXPECT_EQ(FfmpegAudioS16(dir.File("out.wav")).data, reference.data) << c.codec;
        // By name: the order in which ffprobe prints its entries is its own.
        EXPECT_EQ(
            Probe(dir.File("out.wav"), "stream=codec_name,sample_rate,channels"),
            (std::vector<Probed>{
                {{"codec_name", c.codec}, {"sample_rate", "44100"}, {"channels", c.channels}}}))
            << c.codec;
    }
}

// The names frames gives its files: a folder's frame_NNNNNN, or a pattern's
// number in the stream, the kind by the extension or --format; patterns it
// cannot use are refused before anything is written.
TEST(FramesNames, PatternsAndFormats) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string avi = dir.File("in.avi");
    // 0.6 s at 5 frames a second is 3 frames, numbered 0 to 2.
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=35x19:rate=5:duration=0.6 "
                         "-c:v rawvideo -pix_fmt bgr24 -y " +
                         Quote(avi)));
    struct Case {
        std::vector<std::string> args; // after the input; "@" is the output folder
        std::vector<std::string> names;
        const char* firstBytes; // of each file: "BM", "\x89PNG"
    };
    // The first row shows that numbers come from the stream, not from the files written: --first 1
    // starts at 000001. In the third, %% stands for one percent sign and %03u for the number, so
    // "x%%%03u.PNG" gives "x%000.PNG"; its upper-case extension still selects PNG. The fourth has
    // an extension that names no format, which --format makes usable.
    const Case cases[] = {
        {{"@/%06d.png", "--first", "1", "--count", "2"}, {"000001.png", "000002.png"}, "\x89PNG"},
        {{"@/f%d.bmp"}, {"f0.bmp", "f1.bmp", "f2.bmp"}, "BM"},
        {{"@/x%%%03u.PNG", "--count", "1"}, {"x%000.PNG"}, "\x89PNG"},
        {{"@/%d.img", "--format", "bmp", "--count", "1"}, {"0.img"}, "BM"},
        {{"@", "--format", "png", "--count", "1"}, {"frame_000000.png"}, "\x89PNG"},
    };
    for (const Case& c : cases) {
        const std::string out = dir.File("out");
        // The cases share one output folder, and a file left by the case before would show up in
        // the list of names. Removing the folder also means the tool has to create it.
        RunShell("rm -rf " + Quote(out));
        std::vector<std::string> args = {"frames", avi};
        for (const std::string& arg : c.args)
            args.push_back(arg[0] == '@' ? out + arg.substr(1) : arg);
        const ToolRun run = RunZebavi(args);
        ASSERT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
        EXPECT_EQ(FilesIn(out), c.names) << c.args[0];
        for (const std::string& name : FilesIn(out)) {
            const Bytes file = ReadFile(out + "/" + name);
            // Two bytes are enough to tell the formats apart: "BM" for BMP and 0x89 'P' for PNG.
            EXPECT_EQ(std::string(file.data.begin(), file.data.begin() + 2),
                      std::string(c.firstBytes, 2))
                << name;
        }
        // Picks out the "@/f%d.bmp" row, the one with three names. Another row with three names
        // would come in here too and be read by the wrong pattern.
        if (c.names.size() == 3) { // every frame, numbered from 0
            EXPECT_EQ(FfmpegVideoRgb(out + "/f%d.bmp", "-framerate 5 -start_number 0").data,
                      FfmpegVideoRgb(avi).data);
        }
    }

    struct Refused {
        std::vector<std::string> args;
        const char* message;
    };
    // The messages are matched as parts of the error text. The rows cover two numbers, a
    // conversion that is no number, a number in the folder's name, a width of three digits, an
    // unknown extension without --format, a --format that contradicts the extension, and an
    // unknown format.
    const Refused refused[] = {
        {{"@/%d%d.png"}, "a name pattern takes one %d"},
        {{"@/%s.png"}, "a name pattern takes one %d"},
        {{"@%d/x.png"}, "a name pattern takes one %d"},
        {{"@/%123d.png"}, "a name pattern takes one %d"},
        {{"@/%d.txt"}, "ends in none of .bmp, .png, .jpg: give --format"},
        {{"@/%d.png", "--format", "bmp"}, "--format bmp does not match the name pattern's"},
        {{"@", "--format", "gif"}, "--format is bmp, png or jpg, not 'gif'"},
    };
    for (const Refused& r : refused) {
        // Not cleared between rows, since no row may create it; one that did would make the rows
        // after it fail as well.
        const std::string out = dir.File("refused");
        std::vector<std::string> args = {"frames", avi};
        for (const std::string& arg : r.args)
            args.push_back(arg[0] == '@' ? out + arg.substr(1) : arg);
        const ToolRun run = RunZebavi(args);
        // Status 2 marks a command line the tool cannot use, unlike the 1 that the fault tests
        // expect for bad input files.
        EXPECT_EQ(run.status, 2) << r.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << r.args[0] << ": " << run.err;
        // Even the empty output folder must not appear, so the pattern has to be checked before
        // the folder is made.
        EXPECT_FALSE(RunShell("test -e " + Quote(out))) << r.args[0];
    }
}

} // namespace

} // namespace zebavi::test
