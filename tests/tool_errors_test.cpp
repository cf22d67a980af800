// Bad input to zebavi: a one-line message on stderr, a non-zero status, and
// no output file (nor a temporary one) left behind.
#include <gtest/gtest.h>

#include <sstream>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

// Gives zebavi bad arguments and damaged files and checks its exit status, its messages and the
// files left in the folder. The table test builds a fresh folder of inputs for each BadCase, puts
// its path into the arguments and compares the folder before and after the run. Two more tests
// feed in bitmaps and WAV files that are cut short or have changed bytes, where a status other
// than those for read and refused is a failure. The remaining tests check that compressed audio is
// stored as it is and that each listed command has a help text.
struct BadCase {
    const char* name;
    std::vector<std::string> args; // "@" stands for the test's folder
    // 1 when an input is refused, 2 when the command line itself is wrong.
    int status;
    // Only a part, because the full message can contain the path of the temporary folder.
    const char* messagePart;
};

// Replaces the first @ only, which is enough as no argument has two. With the folder /tmp/x,
// @/text.avi becomes /tmp/x/text.avi, and an argument without @ passes through unchanged.
std::string InFolder(const std::string& arg, const std::string& dir) {
    std::string out = arg;
    if (const auto at = out.find('@'); at != std::string::npos) out.replace(at, 1, dir);
    return out;
}

TEST(ZebaviErrors, BadInputGetsOneLineAndNoOutput) {
    // The make rows name the output first and the bad input after it. In some of them a valid
    // first frame comes before the bad input, so the check for leftovers also covers a failure
    // after a good frame.
    const BadCase cases[] = {
        {"missing file", {"info", "@/missing.avi"}, 1, "No such file"},
        {"not AVI", {"info", "@/text.avi"}, 1, "not an AVI file"},
        {"frames of a non-AVI", {"frames", "@/text.avi", "@/out"}, 1, "not an AVI file"},
        {"audio of a file without audio",
         {"audio", "@/video.avi", "@/out.wav"},
         1,
         "no 'auds' stream"},
        {"32-bit BMP", {"make", "@/out.avi", "@/depth32.bmp"}, 1, "unsupported BMP depth of 32"},
        {"16-bit BMP", {"make", "@/out.avi", "@/depth16.bmp"}, 1, "unsupported BMP depth of 16"},
        {"not a BMP", {"make", "@/out.avi", "@/text.avi"}, 1, "not a BMP file"},
        {"a later frame missing",
         {"make", "@/out.avi", "@/good.bmp", "@/missing.bmp"},
         1,
         "missing.bmp"},
        {"frames of two sizes",
         {"make", "@/out.avi", "@/good.bmp", "@/small.bmp"},
         1,
         "the first frame is"},
        {"non-PCM WAV",
         {"make", "@/out.avi", "@/good.bmp", "--audio", "@/float.wav"},
         1,
         "not PCM audio"},
        {"crop of a 24-bit BMP", {"crop", "@/rgb.bmp", "@/out.bmp"}, 1, "8 bits"},
        {"retime of a missing file", {"retime", "@/missing.avi", "--fps", "25"}, 1, "No such file"},
        {"a frame rate that is none",
         {"retime", "@/video.avi", "--fps", "fast"},
         2,
         "--fps needs a rate"},
        {"an unknown option", {"info", "@/video.avi", "--colour"}, 2, "unknown option --colour"},
        {"an unknown command", {"play", "@/video.avi"}, 2, "unknown command"},
    };
    for (const BadCase& c : cases) {
        // A new folder for each row keeps one command's leftovers from hiding or causing another's
        // failure.
        TempDir dir;
        WriteFile(dir.File("text.avi"), Bytes::Text("just some text\n"));
        WriteBmpOfDepth(dir.File("depth32.bmp"), 4, 4, 32);
        WriteBmpOfDepth(dir.File("depth16.bmp"), 4, 4, 16);
        WriteBmp8(dir.File("good.bmp"), 4, 4, {0xFFFFFF, 0}, std::vector<std::uint8_t>(16, 1));
        // One pixel narrower than good.bmp, which makes the pair for the row with frames of two
        // sizes.
        WriteBmp8(dir.File("small.bmp"), 3, 4, {0xFFFFFF, 0}, std::vector<std::uint8_t>(12, 1));
        WriteBmp24(dir.File("rgb.bmp"), 2, 2, std::vector<std::uint8_t>(12, 9));
        // Format tag 3 is IEEE float, with 32-bit samples.
        WriteWav(dir.File("float.wav"), 3, 1, 8000, 32, Bytes::Zeros(64));
        // Built from a bitmap alone, so it also serves as the file without an audio stream.
        ASSERT_EQ(RunZebavi({"make", dir.File("video.avi"), dir.File("good.bmp")}).status, 0);
        // Taken after all inputs are written, so any difference later comes from the command under
        // test.
        const std::vector<std::string> before = FilesIn(dir.path());

        std::vector<std::string> args;
        for (const auto& arg : c.args)
            args.push_back(InFolder(arg, dir.path()));
        const ToolRun run = RunZebavi(args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err.rfind("zebavi: ", 0), 0u) << c.name << ": " << run.err;
        // The first newline must be the last character. An empty message would pass this line, as
        // npos equals 0 - 1, but the prefix check above has already failed it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": one line: " << run.err;
        EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << c.name << ": " << run.err;
        // Errors go to stderr only, so a script reading stdout gets nothing.
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(FilesIn(dir.path()), before) << c.name << ": nothing written";
    }
}

// Inputs cut at many lengths: each is read or refused, never read past.
TEST(ZebaviErrors, CutBitmapsAndWavesAreReadOrRefused) {
    TempDir dir;
    WriteBmp8(dir.File("whole.bmp"), 5, 3, {0xFFFFFF, 0x123456, 0},
              std::vector<std::uint8_t>(15, 1));
    WriteWav(dir.File("whole.wav"), 1, 2, 8000, 16, Pattern(40));
    const Bytes bmp = ReadFile(dir.File("whole.bmp"));
    const Bytes wav = ReadFile(dir.File("whole.wav"));
    // Starts with an empty file and stays below the full size, so every bitmap here is incomplete
    // and must be refused.
    for (std::size_t cut = 0; cut < bmp.size(); cut += 9) {
        Bytes part;
        part.Append(bmp.bytes(), cut);
        WriteFile(dir.File("cut.bmp"), part);
        const int status = RunZebavi({"make", dir.File("cut.avi"), dir.File("cut.bmp")}).status;
        EXPECT_EQ(status, 1) << "BMP cut at " << cut;
    }
    // Unlike a bitmap, a cut WAV file may still be accepted: a cut after the 44 header bytes only
    // shortens the samples.
    for (std::size_t cut = 0; cut < wav.size(); cut += 5) {
        Bytes part;
        part.Append(wav.bytes(), cut);
        WriteFile(dir.File("cut.wav"), part);
        const int status = RunZebavi({"make", dir.File("cut.avi"), dir.File("whole.bmp"), "--audio",
                                      dir.File("cut.wav")})
                               .status;
        EXPECT_TRUE(status == 0 || status == 1) << "WAV cut at " << cut << ": " << status;
    }
}

// Headers and run-length codes with bytes changed at random (a fixed seed):
// each file is read or refused with status 1; the sanitizer build turns any
// read past a buffer into another status.
TEST(ZebaviErrors, BitmapsAndWavesWithChangedBytesAreReadOrRefused) {
    TempDir dir;
    // RLE8 bitmaps, 6 x 3, colour 0 white and 1 black. "rle": the bottom row
    // a run of 3 and a literal run of 3 (padded), end of row; a delta to
    // (1, 2), a run of 2; end of bitmap (the skipped pixels keep colour 0).
    // "coded": the same picture with every pixel coded and the size of the
    // codes in biSizeImage, well formed in every field for a peer to read.
    const auto writeRle = [&dir](const char* name, const Bytes& codes) {
        const auto size = static_cast<std::uint32_t>(codes.size());
        Bytes bmp;
        bmp.U8('B').U8('M').U32(14 + 40 + 8 + size).U32(0).U32(14 + 40 + 8);
        bmp.U32(40).U32(6).U32(3).U16(1).U16(8).U32(1).U32(name[0] == 'c' ? size : 0);
        bmp.U32(0).U32(0).U32(2).U32(0);
        bmp.U32(0x00FFFFFF).U32(0x00000000);
        bmp.Append(codes);
        WriteFile(dir.File(name), bmp);
        return bmp;
    };
    const Bytes rle = writeRle("rle.bmp", {3, 1, 0, 3, 1, 0, 1, 0, 0, 0, 0, 2, 1, 1, 2, 1, 0, 1});
    writeRle("coded.bmp", {3, 1, 0, 3, 1, 0, 1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 2, 1, 3, 0, 0, 1});
    WriteWav(dir.File("in.wav"), 1, 2, 8000, 16, Pattern(40));
    const Bytes wav = ReadFile(dir.File("in.wav"));
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 40; ++round) {
        Bytes bmp = rle, wave = wav;
        for (int k = 0; k < 3; ++k) {
            bmp.data[next() % bmp.size()] = static_cast<std::uint8_t>(next());
            wave.data[next() % 44] = static_cast<std::uint8_t>(next());
        }
        WriteFile(dir.File("x.bmp"), bmp);
        WriteFile(dir.File("x.wav"), wave);
        const int status =
            RunZebavi({"make", dir.File("x.avi"), dir.File("x.bmp"), "--audio", dir.File("x.wav")})
                .status;
        EXPECT_TRUE(status == 0 || status == 1) << "round " << round << ": " << status;
        const int crop = RunZebavi({"crop", dir.File("x.bmp"), dir.File("y.bmp")}).status;
        EXPECT_TRUE(crop == 0 || crop == 1) << "round " << round << ": " << crop;
    }
    // The picture, top row first, as RGB: W B B W W W / W W W W W W / B B B B W B.
    std::string picture;
    for (const char pixel : std::string("WBBWWW"
                                        "WWWWWW"
                                        "BBBBWB"))
        picture.append(3, pixel == 'W' ? '\xFF' : '\0');
    for (const char* name : {"rle.bmp", "coded.bmp"}) {
        const ToolRun whole = RunZebavi({"crop", dir.File(name), dir.File("crop.bmp")});
        EXPECT_EQ(whole.status, 0) << name << ": " << whole.err;
        // Occupied pixels in the top and bottom rows, reaching both sides.
        EXPECT_NE(whole.out.find("occupied area 6x3 at (0, 0) of 6x3"), std::string::npos)
            << name << ": " << whole.out;
        // The crop is a plain 8-bit bitmap of the tool's own: its pixels are
        // the decode of the run-length codes.
        if (HaveTool("/usr/bin/convert")) {
            EXPECT_EQ(CommandOutput("/usr/bin/convert " + Quote(dir.File("crop.bmp")) +
                                    " -depth 8 rgb:-"),
                      picture)
                << name;
        }
    }
    // A peer reads only the well-formed bitmap: what it makes of a delta past
    // the last code or of a zero biSizeImage changes between its versions.
    if (HaveTool("/usr/bin/convert")) {
        EXPECT_EQ(
            CommandOutput("/usr/bin/convert " + Quote(dir.File("coded.bmp")) + " -depth 8 rgb:-"),
            picture)
            << "ImageMagick reads the run-length codes as the tool does";
    }
}

// A compressed stream is written as it is stored, with its own format tag.
TEST(ZebaviErrors, AudioWritesACompressedStreamAsStored) {
    if (!test::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i sine=duration=0.5 -c:a adpcm_ima_wav -y " +
                         test::Quote(dir.File("adpcm.avi"))));
    const test::ToolRun run =
        test::RunZebavi({"audio", dir.File("adpcm.avi"), dir.File("out.wav")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("bytes of IMA ADPCM audio (1 channels, 44100 Hz)"), std::string::npos)
        << run.out;
    // The 12-byte RIFF header and the 8-byte chunk header come first, so byte 20 is the low byte
    // of the tag. 17 (0x11) is IMA ADPCM.
    EXPECT_EQ(test::ReadFile(dir.File("out.wav")).data.at(20), 17) << "the format tag";
}

TEST(ZebaviHelp, EveryCommandDescribesItself) {
    const ToolRun overview = RunZebavi({"--help"});
    EXPECT_EQ(overview.status, 0);
    for (const char* command :
         {"info", "frames", "audio", "sheet", "make", "retime", "crop", "demo", "repair"}) {
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos)
            << command;
        const ToolRun help = RunZebavi({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("usage: zebavi ") + command, 0), 0u) << help.out;
        EXPECT_EQ(RunZebavi({"help", command}).out, help.out) << command;
        EXPECT_NE(help.out.find("\nexit status:\n"), std::string::npos) << command;
        // Every option that takes a value says what it is without one
        // (retime's --fps has none: it is required).
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            const bool takesValue = line.rfind("      --", 0) == 0 && line.size() > 9 &&
                                    line.find(' ', 8) < line.find("  ", 8);
            if (takesValue && line.find("required") == std::string::npos) {
                EXPECT_NE(line.find("(default: "), std::string::npos) << command << ": " << line;
            }
        }
    }
    EXPECT_EQ(RunZebavi({}).status, 2);
    EXPECT_EQ(RunZebavi({"help", "nosuch"}).status, 2);
    const ToolRun version = RunZebavi({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zebavi " ZEBAVI40_VERSION_STRING "\n");
}

} // namespace

} // namespace zebavi::test
