// zebavi sheet: the canvas ImageMagick reads, frames in their cells at the
// scale asked for, numbered, on an 8-bit canvas with the movie's colours
// or a 24-bit one; the same sheet from raw and run-length frames.
#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

// Both sides are multiples of four, so the 4 by 4 blocks that Pixels draws fit without a cut one
// at the edge.
constexpr int kW = 32, kH = 16, kFrames = 5;
const std::string kConvert = "/usr/bin/convert";

// Entries 0 and 1 are exact black and white, the two colours the label strip may contain. The
// others run up to 0xE9BB8D at index 31 with no carry between channels, so they are all different.
std::vector<std::uint32_t> Colors() {
    std::vector<std::uint32_t> colors = {0x000000, 0xFFFFFF};
    for (std::uint32_t i = 2; i < 32; ++i)
        colors.push_back(i * 0x070503 + 0x102030);
    return colors;
}

// Each 4 by 4 block has one index, which gives the run-length codec runs to pack. Indexes start at
// 2, leaving black and white out of the pictures. Each frame adds three: the pixel at 8,4 of frame
// 2 is 2 + (2 + 1 + 6) = 11.
std::vector<std::uint8_t> Pixels(int frame) {
    std::vector<std::uint8_t> p(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            p[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(2 + (x / 4 + y / 4 + frame * 3) % 30);
    return p;
}

// rgb bytes of the canvas, as ImageMagick reads it; its size through width, height.
std::string ReadWithImageMagick(const std::string& bmp, int* width, int* height) {
    const std::string size = CommandOutput(kConvert + " " + Quote(bmp) + " -format %wx%h info:");
    // When the size cannot be read the result is empty, and width and height may keep what the
    // caller put there, so callers start them at 0 and let their size checks fail.
    if (std::sscanf(size.c_str(), "%dx%d", width, height) != 2) return "";
    return CommandOutput(kConvert + " " + Quote(bmp) + " -depth 8 rgb:-");
}

// The three movies are made once and shared by the tests, which write their sheets into the same
// directory.
class Sheet : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        std::vector<std::string> args = {"make", dir_->File("movie.avi")};
        for (int f = 0; f < kFrames; ++f) {
            const std::string bmp = dir_->File("f" + std::to_string(f) + ".bmp");
            WriteBmp8(bmp, kW, kH, Colors(), Pixels(f));
            args.push_back(bmp);
        }
        ok_ = RunZebavi(args).status == 0;
        // Only the output name is replaced and options are added; the bitmap list stays, so both
        // movies hold the same frames.
        args[1] = dir_->File("rle.avi");
        args.insert(args.end(), {"--codec", "rle8", "--key-interval", "2"});
        ok_ = ok_ && RunZebavi(args).status == 0;
        // ffmpeg turns the finished movie.avi into a 24-bit one with the same colours, so this
        // step has to come after the first make.
        ok_ = ok_ && HaveTool("ffmpeg") &&
              RunShell("ffmpeg -v error -i " + Quote(dir_->File("movie.avi")) +
                       " -c:v rawvideo -pix_fmt bgr24 -y " + Quote(dir_->File("rgb.avi")));
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (!ok_ || !HaveTool(kConvert)) GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    }
    // These are static because each test gets a new fixture object, while the movies have to
    // outlast them all.
    static TempDir* dir_;
    static bool ok_;
};
TempDir* Sheet::dir_ = nullptr;
bool Sheet::ok_ = false;

// Frames 0, 2 and 4 at their own size, two to a row: each cell holds the
// frame's pixels exactly, for the 8-bit and the 24-bit canvas alike.
TEST_F(Sheet, PutsEachFrameInItsCellAtTheScaleAsked) {
    for (const char* movie : {"movie.avi", "rgb.avi"}) {
        const std::string out = dir_->File(std::string(movie) + ".bmp");
        // Three of five frames are spread evenly with both ends included: 0, 2 and 4. A cell width
        // equal to the frame's means no scaling.
        const ToolRun run = RunZebavi({"sheet", dir_->File(movie), out, "--count", "3", "--columns",
                                       "2", "--width", std::to_string(kW)});
        ASSERT_EQ(run.status, 0) << movie << ": " << run.err;
        const Bytes bmp = ReadFile(out);
        // Byte 28 is the low byte of the bit count: 14 bytes of file header, then 14 into the info
        // header.
        EXPECT_EQ(bmp.data.at(28), std::string(movie) == "movie.avi" ? 8 : 24) << movie;
        int width = 0, height = 0;
        const std::string rgb = ReadWithImageMagick(out, &width, &height);
        const int cellH = kH + 11; // the label strip is 11 pixels
        // Gaps of two pixels lie between the cells and around them, so the canvas is 70 by 60.
        ASSERT_EQ(width, 2 * (kW + 2) + 2);
        ASSERT_EQ(height, 2 * (cellH + 2) + 2);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
        const int shown[] = {0, 2, 4};
        for (int k = 0; k < 3; ++k) {
            const auto expected = ToRgb(Colors(), Pixels(shown[k]));
            // Cell 1 starts at 36,2 and cell 2, the first of the second row, at 2,31.
            const int x0 = 2 + (k % 2) * (kW + 2), y0 = 2 + (k / 2) * (cellH + 2);
            std::string cell;
            for (int y = 0; y < kH; ++y)
                cell += rgb.substr(3 * (static_cast<std::size_t>(y0 + y) * width + x0), kW * 3);
            EXPECT_EQ(cell, std::string(expected.begin(), expected.end())) << movie << " " << k;
            // The label strip: black and white only, some of it white (the digits).
            std::size_t white = 0;
            for (int y = y0 + kH; y < y0 + cellH; ++y)
                for (int x = x0; x < x0 + kW; ++x) {
                    const std::string px =
                        rgb.substr(3 * (static_cast<std::size_t>(y) * width + x), 3);
                    // The length is given explicitly because a plain literal of zero bytes would
                    // end at the first one.
                    EXPECT_TRUE(px == std::string(3, '\0') || px == std::string(3, '\xff'))
                        << movie;
                    white += px == std::string(3, '\xff');
                }
            EXPECT_GT(white, 5u) << movie << " label " << k;
        }
    }
}

// Scaled to half: every other pixel of every other row; and the run-length
// movie of the same frames gives the same sheet byte for byte.
TEST_F(Sheet, ScalesDownAndReadsRunLengthFramesAlike) {
    const std::string half = dir_->File("half.bmp"), rle = dir_->File("rle.bmp");
    // Without --count and --columns all five frames are drawn, four to a row.
    ASSERT_EQ(RunZebavi({"sheet", dir_->File("rgb.avi"), half, "--width", "16"}).status, 0);
    int width = 0, height = 0;
    const std::string rgb = ReadWithImageMagick(half, &width, &height);
    EXPECT_EQ(width, 4 * 18 + 2) << "4 to a row";
    EXPECT_EQ(height, 2 * (8 + 11 + 2) + 2) << "5 frames in two rows";
    const auto frame4 = ToRgb(Colors(), Pixels(4)); // the fifth cell: row 2, column 1
    // Canvas pixel 2 + x, 23 + y must equal frame pixel 2x, 2y: for x = 3 and y = 1, canvas 5,24
    // against frame 6,2.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(rgb.substr(static_cast<std::size_t>(((2 + 21 + y) * width + 2 + x) * 3), 3),
                      std::string(frame4.begin() + (2 * y * kW + 2 * x) * 3,
                                  frame4.begin() + (2 * y * kW + 2 * x) * 3 + 3))
                << x << "," << y;
    // This overwrites the half-size sheet, which is no longer needed, with one at the default
    // scale, to set against the run-length movie's.
    ASSERT_EQ(RunZebavi({"sheet", dir_->File("movie.avi"), half}).status, 0);
    ASSERT_EQ(RunZebavi({"sheet", dir_->File("rle.avi"), rle}).status, 0);
    EXPECT_EQ(ReadFile(half).data, ReadFile(rle).data);
}

TEST_F(Sheet, RefusesWhatItCannotDraw) {
    ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=16x16:rate=5:duration=0.4 -c:v "
                         "mjpeg -y " +
                         Quote(dir_->File("mjpeg.avi"))));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 1 goes with requests the movie or canvas cannot meet, 2 with option values out of
    // range. Three cells of 4000 need 3 * 4002 + 2 = 12008 pixels across; two would need 8006 and
    // fit under 8188.
    const Case cases[] = {
        {{dir_->File("mjpeg.avi"), dir_->File("x.bmp")},
         1,
         "is MJPEG, whose frames the tool does not decode"},
        {{dir_->File("movie.avi"), dir_->File("x.bmp"), "--width", "4000", "--count", "3"},
         1,
         "more than the 8188 pixels across of the toolkit's 8-bit rows"},
        {{dir_->File("movie.avi"), dir_->File("x.bmp"), "--count", "0"}, 2, "at least 1"},
        {{dir_->File("movie.avi"), dir_->File("x.bmp"), "--width", "7"}, 2, "at least 8"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"sheet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunZebavi(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace zebavi::test
