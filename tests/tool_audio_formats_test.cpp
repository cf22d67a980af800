// zebavi audio on every kind of audio stream ffmpeg writes into AVI files:
// ffmpeg decodes what the tool wrote (a WAV file with the stream's own
// format record, or the elementary stream) to the samples it decodes from
// the AVI file itself.
#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

// Drives the tool's audio command over AVI files that ffmpeg makes on the spot, then lets ffmpeg
// judge the result. Each row of this struct becomes one parameterized test: codec and options go
// into the ffmpeg command, the output name picks what zebavi writes, and the probed name must
// match ffprobe's answer. Two plain tests follow, for a file cut short and for an extension that
// does not fit the stream.
struct AudioCase {
    const char* codec;   // ffmpeg's encoder
    const char* options; // more of ffmpeg's output options
    const char* output;  // the name zebavi writes, by its extension
    const char* probed;  // ffprobe's codec_name of that output
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// AudioCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << c.codec << " -> " << c.output;
}

class AudioOfEveryFormat : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioOfEveryFormat, DecodesToTheSamplesOfTheStream) {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    const AudioCase& c = GetParam();
    TempDir dir;
    const std::string avi = dir.File("in.avi");
    // The tones become two channels, 700 Hz first and 300 Hz second, so swapped channels change
    // the samples in a case that keeps both. The case's options stand after the inputs and so
    // apply to the output.
    if (!RunShell("ffmpeg -v error -f lavfi -i sine=frequency=700:sample_rate=8000:duration=0.25 "
                  "-f lavfi -i sine=frequency=300:sample_rate=8000:duration=0.25 -filter_complex "
                  "amerge=inputs=2 -c:a " +
                  std::string(c.codec) + " " + c.options + " -y " + Quote(avi)))
        GTEST_SKIP() << "this ffmpeg cannot encode " << c.codec;
    const ToolRun run = RunZebavi({"audio", avi, dir.File(c.output)});
    ASSERT_EQ(run.status, 0) << c.codec << ": " << run.err;
    EXPECT_EQ(run.err, "");
    const Bytes reference = FfmpegAudioS16(avi);
    // Two failed decodes would both be empty and compare equal, so the reference must hold samples
    // first.
    ASSERT_FALSE(reference.data.empty());
    EXPECT_EQ(FfmpegAudioS16(dir.File(c.output)).data, reference.data) << c.codec;
    EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                            Quote(dir.File(c.output))),
              std::string(c.probed) + "\n");
    if (std::string(c.output).ends_with(".wav")) {
        // The fmt chunk is the stream's format record, cbSize extra bytes and all.
        const Bytes in = ReadFile(avi), out = ReadFile(dir.File(c.output));
        const std::string inText(in.data.begin(), in.data.end());
        // With one stream in the file, the first strf is the audio format; its id and size take 8
        // bytes before the record.
        const std::size_t strf = inText.find("strf");
        ASSERT_NE(strf, std::string::npos);
        const std::uint32_t tag = in.data.at(strf + 8) | in.data.at(strf + 9) << 8;
        // A record with tag 1 counts as 16 bytes, without cbSize. Any other has an 18-byte base
        // whose last two bytes, at record offset 16 and so at strf + 24, hold cbSize: a cbSize of
        // 22 gives 18 + 22 = 40.
        const std::size_t size =
            tag == 1 ? 16 : 18 + (in.data.at(strf + 24) | in.data.at(strf + 25) << 8);
        // RIFF, the size and WAVE take 12 bytes. With fmt right after them, its size lies at 16
        // and its record at 20, as used below.
        ASSERT_EQ(out.FourCCAt(12), "fmt ");
        EXPECT_EQ(out.U32At(16), size);
        EXPECT_EQ(
            std::vector<std::uint8_t>(out.data.begin() + 20,
                                      out.data.begin() + 20 + static_cast<std::ptrdiff_t>(size)),
            std::vector<std::uint8_t>(in.data.begin() + static_cast<std::ptrdiff_t>(strf) + 8,
                                      in.data.begin() +
                                          static_cast<std::ptrdiff_t>(strf + 8 + size)));
    }
}

// The 32000 Hz cases resample because AC-3 has no 8000 Hz rate, while MPEG audio and AC-3 share
// this one. MP3 and AC-3 appear both as elementary streams and inside a WAV file, where the format
// record is checked too.
INSTANTIATE_TEST_SUITE_P(Formats, AudioOfEveryFormat,
                         testing::Values(AudioCase{"pcm_u8", "-ac 1", "out.wav", "pcm_u8"},
                                         AudioCase{"pcm_s24le", "", "out.wav", "pcm_s24le"},
                                         AudioCase{"pcm_s32le", "-ac 1", "out.wav", "pcm_s32le"},
                                         AudioCase{"pcm_s16le", "-ac 6", "out.wav", "pcm_s16le"},
                                         AudioCase{"pcm_f32le", "", "out.wav", "pcm_f32le"},
                                         AudioCase{"pcm_mulaw", "", "out.wav", "pcm_mulaw"},
                                         AudioCase{"pcm_alaw", "-ac 1", "out.wav", "pcm_alaw"},
                                         AudioCase{"adpcm_ms", "", "out.wav", "adpcm_ms"},
                                         AudioCase{"adpcm_ima_wav", "-ac 1", "out.wav",
                                                   "adpcm_ima_wav"},
                                         AudioCase{"mp2", "-ar 32000", "out.mp2", "mp2"},
                                         AudioCase{"libmp3lame", "-ar 32000", "out.mp3", "mp3"},
                                         AudioCase{"libmp3lame", "-ar 32000", "out.wav", "mp3"},
                                         AudioCase{"ac3", "-ar 32000", "out.ac3", "ac3"},
                                         AudioCase{"ac3", "-ar 32000", "out.wav", "ac3"}),
                         [](const testing::TestParamInfo<AudioCase>& info) {
                             // A test name may hold only letters, digits and underscores and must
                             // be unique. The output name keeps the two MP3 cases apart:
                             // libmp3lame_out_mp3 and libmp3lame_out_wav.
                             std::string name =
                                 std::string(info.param.codec) + "_" + info.param.output;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A file cut inside an audio chunk: the whole chunks before the cut are
// written, with a warning line, and decode to the start of the stream.
TEST(Audio, OfAFileCutShortGivesItsWholeChunks) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    ASSERT_TRUE(
        RunShell("ffmpeg -v error -f lavfi -i testsrc=size=16x8:rate=10:duration=1 -f lavfi "
                 "-i sine=sample_rate=8000:duration=1 -c:v rawvideo -pix_fmt bgr24 -c:a "
                 "pcm_s16le -y " +
                 Quote(dir.File("whole.avi"))));
    const Bytes whole = ReadFile(dir.File("whole.avi"));
    const std::string text(whole.data.begin(), whole.data.end());
    // Cut 10 bytes into the fifth audio chunk.
    std::size_t at = text.find("movi"); // ffmpeg's stream lists name "01wb" too
    // Each search starts one past the last hit, or find would return the same chunk again.
    for (int i = 0; i < 5; ++i)
        at = text.find("01wb", at + 1);
    ASSERT_NE(at, std::string::npos);
    Bytes cut;
    // Keeps the 8-byte chunk header and 10 bytes of data, so the header promises more than the
    // file still holds.
    cut.Append(whole.bytes(), at + 8 + 10);
    WriteFile(dir.File("cut.avi"), cut);
    const ToolRun run = RunZebavi({"audio", dir.File("cut.avi"), dir.File("out.wav")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("zebavi: warning: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("the 4 whole chunks before it are written"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    const Bytes all = FfmpegAudioS16(dir.File("whole.avi"));
    const Bytes part = FfmpegAudioS16(dir.File("out.wav"));
    ASSERT_GT(part.size(), 0u);
    // This bound also keeps the end iterator of the comparison below inside the full decode.
    ASSERT_LT(part.size(), all.size());
    EXPECT_EQ(part.data,
              std::vector<std::uint8_t>(
                  all.data.begin(), all.data.begin() + static_cast<std::ptrdiff_t>(part.size())));
}

TEST(Audio, AnElementaryFileOfAnotherFormatIsRefused) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i sine=duration=0.2 -c:a pcm_s16le -y " +
                         Quote(dir.File("in.avi"))));
    // The message names every extension that asks for an elementary stream.
    const std::string written = ": audio writes every stream as a .wav file, and MPEG audio as "
                                ".mp3/.mp2/.mpa and AC-3 as .ac3 files of their own\n";
    // Only the first entry spells out std::pair, as the list's element type is deduced from it.
    // The upper-case AC3 shows that the extension's case does not matter.
    for (const auto& [name, kind] :
         {std::pair{"out.mp3", "MPEG audio"}, {"out.mpa", "MPEG audio"}, {"out.AC3", "AC-3"}}) {
        const ToolRun run = RunZebavi({"audio", dir.File("in.avi"), dir.File(name)});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.err.find(std::string("stream 0 is PCM audio, not ") + kind + written),
                  std::string::npos)
            << run.err;
    }
    // One look after the three refusals is enough, since a file left by any of them would still be
    // here.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"in.avi"});
}

} // namespace
} // namespace zebavi::test
