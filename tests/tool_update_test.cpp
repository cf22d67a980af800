// zebavi retime, info and crop.
#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {

namespace {

// The result keeps the newline that ffprobe prints after the fraction, so callers compare against
// text such as "25/2\n".
std::string FfprobeRate(const std::string& path) {
    return CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                         "stream=r_frame_rate -of csv=p=0 " +
                         Quote(path));
}

TEST(RetimeCommand, NewRateShowsInFfprobeAndNothingElseChanges) {
    // GTEST_SKIP returns from the test body, so nothing below runs unless both tools are present.
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string avi = dir.File("in.avi");
    ASSERT_TRUE(
        RunShell("ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=10:duration=1 -f lavfi "
                 "-i sine=duration=1 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -y " +
                 Quote(avi)));
    // Retime edits the file in place, so its bytes and decoded pixels have to be captured before
    // the command runs.
    const Bytes before = ReadFile(avi);
    const Bytes pixels = FfmpegVideoRgb(avi);

    const ToolRun run = RunZebavi({"retime", avi, "--fps", "30000/1001"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FfprobeRate(avi), "30000/1001\n");
    const Bytes after = ReadFile(avi);
    // Equal sizes must be asserted first, because the loop below indexes both buffers up to the
    // old size.
    ASSERT_EQ(after.size(), before.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += before.data[i] != after.data[i];
    // Three 4-byte fields give the limit of 12; fewer may differ, since a new value can share
    // bytes with the old one.
    EXPECT_LE(changed, 12u) << "at most dwMicroSecPerFrame, dwScale and dwRate";
    EXPECT_EQ(FfmpegVideoRgb(avi).data, pixels.data);
    // 1001 * 1000000 / 30000 is 33366.67, which rounds to 33367.
    EXPECT_NE(RunZebavi({"info", avi}).out.find("33367 us per frame"), std::string::npos);

    // This runs on the file already retimed above; the decimal 12.5 has to come back as the exact
    // fraction 25/2.
    ASSERT_EQ(RunZebavi({"retime", avi, "--fps", "12.5"}).status, 0);
    EXPECT_EQ(FfprobeRate(avi), "25/2\n");
}

// A display chunk at the form's top level, between the header and movie lists.
TEST(InfoCommand, ListsDisplayChunksAndPrintsJson) {
    TempDir dir;
    Bytes format;
    // A 2-pixel row at 24 bits takes 6 bytes, padded to 8, so two rows make the 16 bytes given
    // here and in the 00db chunk.
    format.U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    WriteFile(dir.File("disp.avi"),
              Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader(0x10, 1, 1)),
                                          List("strl", {Chunk("strh", StreamHeader("vids")),
                                                        Chunk("strf", format)})}),
                            Chunk("DISP", Bytes().U32(8).Append(Pattern(6))),
                            List("movi", {Chunk("00db", Pattern(16))})}));
    const ToolRun text = RunZebavi({"info", dir.File("disp.avi")});
    ASSERT_EQ(text.status, 0) << text.err;
    // The DISP chunk holds 10 bytes, but its leading 4-byte type is reported separately, leaving
    // 6.
    EXPECT_NE(text.out.find("display chunk 0: type 0x00000008, 6 bytes"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("BITMAPINFOHEADER 2x2, 24 bits, BI_RGB"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("chunks: 1, 16 bytes (1 db)"), std::string::npos) << text.out;

    const ToolRun json = RunZebavi({"info", dir.File("disp.avi"), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(
        json.out.find("\"display_chunks\":[{\"number\":0,\"type\":\"0x00000008\",\"size\":6}]"),
        std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"flag_names\":[\"HASINDEX\"]"), std::string::npos) << json.out;
    // Without python3 only this syntax check is dropped; the text matches above still count.
    if (HaveTool("python3")) {
        WriteFile(dir.File("info.json"), Bytes::Text(json.out));
        EXPECT_TRUE(RunShell("python3 -c 'import json,sys; json.load(sys.stdin)' < " +
                             Quote(dir.File("info.json"))))
            << "valid JSON";
    }
}

TEST(CropCommand, CutsTheOccupiedAreaAndSaysWhereItLay) {
    TempDir dir;
    // White background (index 0) with two occupied pixels at (2, 5) and (7, 1).
    std::vector<std::uint8_t> pixels(20 * 12, 0);
    // Pixels are stored top row first, at y * 20 + x.
    pixels[5 * 20 + 2] = 1;
    pixels[1 * 20 + 7] = 2;
    const std::vector<std::uint32_t> colors = {0xFFFFFF, 0xFF0000, 0x0000FF};
    WriteBmp8(dir.File("in.bmp"), 20, 12, colors, pixels);
    const ToolRun run = RunZebavi({"crop", dir.File("in.bmp"), dir.File("out.bmp")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Columns 2 to 7 and rows 1 to 5 are occupied, both ends included, hence 6x5.
    EXPECT_NE(run.out.find("occupied area 6x5 at (2, 1) of 20x12"), std::string::npos) << run.out;
    if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
    std::vector<std::uint8_t> expected(6 * 5, 0);
    // Subtracting the corner (2, 1) moves (2, 5) to (0, 4) and (7, 1) to (5, 0).
    expected[4 * 6 + 0] = 1;
    expected[0 * 6 + 5] = 2;
    const auto rgb = ToRgb(colors, expected);
    EXPECT_EQ(CommandOutput("/usr/bin/convert " + Quote(dir.File("out.bmp")) + " -depth 8 rgb:-"),
              std::string(rgb.begin(), rgb.end()));
}

} // namespace

} // namespace zebavi::test
