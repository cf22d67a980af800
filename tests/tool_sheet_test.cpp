// zebavi sheet: the canvas ImageMagick reads, frames in their cells at the
// scale asked for, labelled, under a header line, on an 8-bit canvas with
// the movie's colours or a 24-bit one; the same sheet from raw and
// run-length frames; labels kept in their cells; MJPEG frames as ffmpeg
// decodes them, within JPEG's rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

constexpr int kW = 32, kH = 16, kFrames = 5;
// The rows above the first cell's border (the header line) and the label
// strip under each frame.
constexpr int kHeader = 12, kLabel = 12;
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
        const ToolRun run = RunZebavi({"sheet", dir_->File(movie), out, "--count", "3", "--columns",
                                       "2", "--width", std::to_string(kW)});
        ASSERT_EQ(run.status, 0) << movie << ": " << run.err;
        const Bytes bmp = ReadFile(out);
        EXPECT_EQ(bmp.data.at(28), std::string(movie) == "movie.avi" ? 8 : 24) << movie;
        int width = 0, height = 0;
        const std::string rgb = ReadWithImageMagick(out, &width, &height);
        const int cellH = kH + kLabel;
        ASSERT_EQ(width, 2 * (kW + 2) + 2);
        ASSERT_EQ(height, kHeader + 2 * (cellH + 2) + 2);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width * height * 3));
        const int shown[] = {0, 2, 4};
        for (int k = 0; k < 3; ++k) {
            const auto expected = ToRgb(Colors(), Pixels(shown[k]));
            const int x0 = 2 + (k % 2) * (kW + 2), y0 = kHeader + 2 + (k / 2) * (cellH + 2);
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
                    EXPECT_TRUE(px == std::string(3, '\0') || px == std::string(3, '\xff'))
                        << movie;
                    white += px == std::string(3, '\xff');
                }
            EXPECT_GT(white, 5u) << movie << " label " << k;
        }
    }
}

// Scaled to half: every other pixel of every other row; and the run-length
// movie of the same frames gives the same sheet but for its header.
TEST_F(Sheet, ScalesDownAndReadsRunLengthFramesAlike) {
    const std::string half = dir_->File("half.bmp"), rle = dir_->File("rle.bmp");
    ASSERT_EQ(RunZebavi({"sheet", dir_->File("rgb.avi"), half, "--width", "16"}).status, 0);
    int width = 0, height = 0;
    const std::string rgb = ReadWithImageMagick(half, &width, &height);
    EXPECT_EQ(width, 4 * 18 + 2) << "4 to a row";
    EXPECT_EQ(height, kHeader + 2 * (8 + kLabel + 2) + 2) << "5 frames in two rows";
    const auto frame4 = ToRgb(Colors(), Pixels(4)); // the fifth cell: row 2, column 1
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(rgb.substr(static_cast<std::size_t>(
                                     ((kHeader + 2 + 8 + kLabel + 2 + y) * width + 2 + x) * 3),
                                 3),
                      std::string(frame4.begin() + (2 * y * kW + 2 * x) * 3,
                                  frame4.begin() + (2 * y * kW + 2 * x) * 3 + 3))
                << x << "," << y;
    ASSERT_EQ(RunZebavi({"sheet", dir_->File("movie.avi"), half}).status, 0);
    ASSERT_EQ(RunZebavi({"sheet", dir_->File("rle.avi"), rle}).status, 0);
    // Below the header line, which names each file and its size.
    int rleWidth = 0, rleHeight = 0;
    const std::string plain = ReadWithImageMagick(half, &width, &height);
    const std::string coded = ReadWithImageMagick(rle, &rleWidth, &rleHeight);
    ASSERT_EQ(plain.size(), coded.size());
    const std::size_t below = static_cast<std::size_t>(kHeader) * width * 3;
    EXPECT_EQ(plain.substr(below), coded.substr(below));
    EXPECT_NE(plain.substr(0, below), coded.substr(0, below));
}

TEST_F(Sheet, RefusesWhatItCannotDraw) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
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

// Ink: a pixel of the label or header text (the canvas is black around it).
bool Ink(const std::string& rgb, int width, int x, int y) {
    return rgb.substr(3 * (static_cast<std::size_t>(y) * width + x), 3) != std::string(3, '\0');
}

// The columns of row y from x0 to x1 - 1 that hold ink: the first and one
// past the last, or (x1, x1) for none.
std::pair<int, int> InkColumns(const std::string& rgb, int width, int y, int x0, int x1) {
    int first = x1, last = x1;
    for (int x = x0; x < x1; ++x)
        if (Ink(rgb, width, x, y)) {
            if (first == x1) first = x;
            last = x + 1;
        }
    return {first, last};
}

// Cells too narrow for their labels: every label stays inside its own
// cell's columns, none runs into the border or the next cell, and the
// header line stays inside the sheet's border; wide cells show the number
// and the time code, which follow the stream's rate.
TEST_F(Sheet, LabelsStayInTheirCellsAndFollowTheRate) {
    const std::string narrow = dir_->File("narrow.bmp");
    ASSERT_EQ(
        RunZebavi({"sheet", dir_->File("movie.avi"), narrow, "--width", "8", "--columns", "5"})
            .status,
        0);
    int width = 0, height = 0;
    std::string rgb = ReadWithImageMagick(narrow, &width, &height);
    ASSERT_EQ(width, 5 * (8 + 2) + 2);
    ASSERT_EQ(height, kHeader + 4 + kLabel + 2 + 2);
    const int labelTop = kHeader + 2 + 4;
    for (int y = labelTop; y < labelTop + kLabel; ++y)
        for (int x = 0; x < width; ++x)
            if (Ink(rgb, width, x, y)) {
                EXPECT_TRUE(x >= 2 && (x - 2) % 10 < 8)
                    << "label ink in a border at " << x << "," << y;
            }
    std::size_t headerInk = 0;
    for (int y = 0; y < kHeader; ++y) {
        const auto [first, last] = InkColumns(rgb, width, y, 0, width);
        if (first == width) continue;
        EXPECT_GE(first, 2) << y;
        EXPECT_LE(last, width - 2) << y;
        headerInk += static_cast<std::size_t>(last - first);
    }
    EXPECT_GT(headerInk, 0u) << "a header line, even on a narrow sheet";

    // The same frames at 25 and at 1 frame a second: the same pictures,
    // labels that differ but for frame 0's time, 0:00.000 at either rate.
    const std::string slow = dir_->File("slow.avi");
    ASSERT_TRUE(RunShell("cp " + Quote(dir_->File("movie.avi")) + " " + Quote(slow)));
    ASSERT_EQ(RunZebavi({"retime", slow, "--fps", "1"}).status, 0);
    std::string sheets[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir_->File("rate" + std::to_string(i) + ".bmp");
        ASSERT_EQ(RunZebavi({"sheet", i == 0 ? dir_->File("movie.avi") : slow, out, "--width", "96",
                             "--columns", "5"})
                      .status,
                  0);
        sheets[i] = ReadWithImageMagick(out, &width, &height);
    }
    ASSERT_EQ(sheets[0].size(), sheets[1].size());
    ASSERT_EQ(width, 5 * 98 + 2);
    const int tileH = 48;
    for (int k = 0; k < kFrames; ++k) {
        const int x0 = 2 + k * 98;
        std::string pictures[2], labels[2];
        for (int i = 0; i < 2; ++i)
            for (int y = kHeader + 2; y < kHeader + 2 + tileH + kLabel; ++y)
                (y < kHeader + 2 + tileH ? pictures : labels)[i] +=
                    sheets[i].substr(3 * (static_cast<std::size_t>(y) * width + x0), 96 * 3);
        EXPECT_EQ(pictures[0], pictures[1]) << k;
        EXPECT_EQ(labels[0] == labels[1], k == 0) << k;
        // "4  0:00.160": a number and a time code, some 60 pixels of ink.
        int first = x0 + 96, last = x0;
        for (int y = kHeader + 2 + tileH; y < kHeader + 2 + tileH + kLabel; ++y) {
            const auto [f, l] = InkColumns(sheets[0], width, y, x0, x0 + 96);
            if (f < l) {
                first = std::min(first, f);
                last = std::max(last, l);
            }
        }
        EXPECT_GT(last - first, 50) << "label " << k;
    }
}

} // namespace

// MJPEG: the sheet's cells at the frames' own size against ffmpeg's decode.
// Two JPEG decoders agree within rounding, not exactly: ITU-T T.83 allows
// each decoded Y, Cb, Cr sample 1 level off, which the colour transform
// carries into R, G, B with its largest coefficients (1 + 1.772 for blue):
// 2.8 levels, 4 with each decoder's own rounding of the result. Chroma
// upsampling is outside the standard (at sharp colour edges ffmpeg's scaler
// and stb_image's triangle filter differ by up to 150 levels), so the 4:2:0
// movie has one chroma value throughout, and the 4:4:4 one sharp colours.
namespace {

TEST(SheetOfMjpeg, MatchesFfmpegsDecodeWithinJpegRounding) {
    if (!HaveTool("ffmpeg") || !HaveTool(kConvert)) GTEST_SKIP() << "no ffmpeg or ImageMagick";
    struct Case {
        const char* name;
        const char* source;
        const char* options;
    };
    const Case cases[] = {
        {"4:4:4, sharp colours", "testsrc=size=64x48:rate=5:duration=1", "-pix_fmt yuvj444p"},
        {"4:2:0, one chroma", "mandelbrot=size=64x48:rate=5",
         "-frames:v 5 -vf lutyuv=u=100:v=170 -pix_fmt yuvj420p"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string avi = dir.File("mjpeg.avi"), out = dir.File("sheet.png");
        ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i " + std::string(c.source) + " " +
                             c.options + " -c:v mjpeg -q:v 3 -y " + Quote(avi)))
            << c.name;
        const ToolRun run =
            RunZebavi({"sheet", avi, out, "--width", "64", "--columns", "5", "--count", "5"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        int width = 0, height = 0;
        const std::string rgb = ReadWithImageMagick(out, &width, &height);
        ASSERT_EQ(width, 5 * 66 + 2) << c.name;
        const Bytes reference = FfmpegVideoRgb(avi);
        ASSERT_EQ(reference.size(), 5u * 64 * 48 * 3) << c.name;
        int worst = 0;
        for (int k = 0; k < 5; ++k)
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64 * 3; ++x) {
                    const auto ours = static_cast<std::uint8_t>(
                        rgb[(static_cast<std::size_t>(kHeader + 2 + y) * width + 2 + k * 66) * 3 +
                            static_cast<std::size_t>(x)]);
                    const std::uint8_t theirs =
                        reference.data[(static_cast<std::size_t>(k) * 48 + y) * 64 * 3 +
                                       static_cast<std::size_t>(x)];
                    worst = std::max(worst, std::abs(ours - theirs));
                }
        EXPECT_LE(worst, 4) << c.name;
        std::printf("%s: at most %d levels from ffmpeg's decode\n", c.name, worst);
    }
}

} // namespace
} // namespace zebavi::test
