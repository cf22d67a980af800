// zebavi frames on every frame format it reads (formats/video_format.h):
// files that ffmpeg and mencoder write, and files built byte by byte here.
// Each time the frames written, decoded by ffmpeg, are ffmpeg's own decode
// of the movie, frame for frame; for a format ffmpeg does not know, of the
// same pixels in a format it knows. Then the bad inputs of the new decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <zebavi40.h>

#include "support/external_tools.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_runner.h"

namespace zebavi::test {
namespace {

struct MovieChunk {
    const char* kind; // "db", "dc", "pc"
    Bytes data;
    bool key = true; // a frame that needs no frame before it
};

Bytes Strf(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
           const Bytes& after = {}) {
    Bytes b;
    b.U32(40).U32(static_cast<std::uint32_t>(width)).U32(static_cast<std::uint32_t>(height));
    b.U16(1).U16(bits).U32(compression).U32(0).U32(0).U32(0).U32(0).U32(0);
    return b.Append(after);
}

std::uint32_t Code(const char* c) {
    return static_cast<std::uint8_t>(c[0]) | static_cast<std::uint8_t>(c[1]) << 8 |
           static_cast<std::uint8_t>(c[2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c[3])) << 24;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        b.data.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// An AVI file of one video stream at 5 frames a second, its chunks indexed
// in idx1. The headers are filled in as a writer fills them (frame count,
// size, largest chunk, a biSizeImage left 0 set to it), key frames flagged,
// palette changes flagged as taking no time: ffmpeg reads these files, and
// what a peer makes of a zero or contrary field is its own and can change
// with an update.
Bytes VideoAvi(Bytes strf, const std::vector<MovieChunk>& chunks) {
    std::vector<Bytes> movi;
    Bytes index;
    std::uint32_t offset = 4, frames = 0, largest = 0;
    for (const MovieChunk& c : chunks) {
        const std::string id = std::string("00") + c.kind;
        const bool palette = id == "00pc";
        movi.push_back(Chunk(id.c_str(), c.data));
        const auto size = static_cast<std::uint32_t>(c.data.size());
        index.Append(IndexEntry(id.c_str(), palette ? 0x100 : c.key ? 0x10 : 0, offset, size));
        offset += static_cast<std::uint32_t>(movi.back().size());
        frames += palette ? 0 : 1;
        largest = std::max(largest, size);
    }
    if (strf.size() >= 24 && strf.U32At(20) == 0) PutU32(strf, 20, largest);
    const std::uint32_t width = strf.size() >= 12 ? strf.U32At(4) : 0;
    const std::uint32_t rows = strf.size() >= 12 ? strf.U32At(8) : 0;
    const std::uint32_t height = static_cast<std::int32_t>(rows) < 0 ? 0 - rows : rows;
    Bytes avih = MainHeader(0x10, frames, 1);
    PutU32(avih, 0, 200000); // dwMicroSecPerFrame
    PutU32(avih, 4, largest * 5);
    PutU32(avih, 28, largest);
    PutU32(avih, 32, width);
    PutU32(avih, 36, height);
    Bytes strh = StreamHeader("vids");
    strh.data[20] = 1; // dwScale 1
    strh.data[24] = 5; // dwRate 5
    PutU32(strh, 32, frames);
    PutU32(strh, 36, largest);
    PutU32(strh, 40, 0xFFFFFFFFu); // dwQuality: the default
    strh.data[52] = static_cast<std::uint8_t>(width);
    strh.data[53] = static_cast<std::uint8_t>(width >> 8);
    strh.data[54] = static_cast<std::uint8_t>(height);
    strh.data[55] = static_cast<std::uint8_t>(height >> 8);
    return Riff("AVI ", {List("hdrl", {Chunk("avih", avih),
                                       List("strl", {Chunk("strh", strh), Chunk("strf", strf)})}),
                         List("movi", movi), Chunk("idx1", index)});
}

// ffmpeg's decode of the frames the tool wrote into dir.
Bytes DecodeWrittenFrames(const std::string& dir) {
    return FfmpegVideoRgb(dir + "/frame_%06d.bmp", "-framerate 5");
}

// Runs frames on the file and compares ffmpeg's decode of the BMP files
// with ffmpeg's decode of `reference` (the file itself when empty).
void ExpectFramesAsFfmpeg(const TempDir& dir, const Bytes& file, const std::string& what,
                          std::size_t frames, const Bytes* reference = nullptr) {
    WriteFile(dir.File("in.avi"), file);
    if (reference != nullptr) WriteFile(dir.File("reference.avi"), *reference);
    const std::string out = dir.File("out");
    RunShell("rm -rf " + Quote(out));
    const ToolRun run = RunZebavi({"frames", dir.File("in.avi"), out});
    ASSERT_EQ(run.status, 0) << what << ": " << run.err;
    EXPECT_EQ(FilesIn(out).size(), frames) << what;
    const Bytes expected = FfmpegVideoRgb(dir.File(reference ? "reference.avi" : "in.avi"));
    ASSERT_FALSE(expected.data.empty()) << what;
    EXPECT_EQ(DecodeWrittenFrames(out).data, expected.data) << what;
}

// Pixel bytes of a frame: row y of `rowBytes` bytes, `used` of them from
// the pattern, the rest 0.
Bytes Rows(int height, std::size_t rowBytes, std::size_t used, int seed) {
    Bytes b;
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            b.U8(i < used ? static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(y) * 101 +
                                                       static_cast<std::size_t>(seed) * 53) ^
                                                      (i >> 2))
                          : 0);
    return b;
}

// The same frames with their rows re-laid: `from` bytes apart to `to`, each
// row's pixels passed through `pixel` (bytes per pixel `size`).
Bytes Relay(const Bytes& rows, int height, std::size_t from, std::size_t to, std::size_t used,
            bool reverse, const std::function<void(std::uint8_t*)>& pixel, std::size_t size) {
    Bytes b;
    for (int y = 0; y < height; ++y) {
        const int source = reverse ? height - 1 - y : y;
        Bytes row;
        row.Append(rows.bytes() + static_cast<std::size_t>(source) * from, used);
        for (std::size_t i = 0; pixel && i + size <= used; i += size)
            pixel(&row.data[i]);
        row.Append(Bytes::Zeros(to - used));
        b.Append(row);
    }
    return b;
}

constexpr int kW = 13; // odd: rows of every depth carry padding
constexpr int kH = 5;

std::size_t Padded(std::size_t bytes) {
    return (bytes + 3) / 4 * 4;
}

TEST(FramesFormats, UncompressedBuiltByteByByte) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const Bytes masks565 = Bytes{}.U32(0xF800).U32(0x07E0).U32(0x001F);
    const Bytes masks555 = Bytes{}.U32(0x7C00).U32(0x03E0).U32(0x001F);
    const Bytes masks32 = Bytes{}.U32(0xFF0000).U32(0xFF00).U32(0xFF);
    for (int bits : {16, 32}) {
        const std::size_t used = kW * static_cast<std::size_t>(bits) / 8, row = Padded(used);
        std::vector<MovieChunk> frames;
        frames.reserve(3);
        for (int f = 0; f < 3; ++f)
            frames.push_back({"db", Rows(kH, row, used, f)});
        for (const std::int32_t height : {kH, -kH}) {
            const std::string what =
                "BI_RGB " + std::to_string(bits) + " " + std::to_string(height);
            const Bytes plain =
                VideoAvi(Strf(kW, height, static_cast<std::uint16_t>(bits), 0), frames);
            ExpectFramesAsFfmpeg(dir, plain, what, 3);
            // BI_BITFIELDS with the masks of the same layout reads alike.
            const Bytes fields = VideoAvi(Strf(kW, height, static_cast<std::uint16_t>(bits), 3,
                                               bits == 16 ? masks555 : masks32),
                                          frames);
            ExpectFramesAsFfmpeg(dir, fields, what + " as BI_BITFIELDS", 3, &plain);
        }
        if (bits == 16) // ffmpeg reads BI_BITFIELDS 16-bit as RGB565
            ExpectFramesAsFfmpeg(dir, VideoAvi(Strf(kW, kH, 16, 3, masks565), frames), "565", 3);
    }
}

TEST(FramesFormats, GreyAndPeerRawTagsBuiltByteByByte) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    // Grey: top-down whatever biHeight's sign, rows packed or padded. A grey
    // frame's rows are packed: ffmpeg reads only those, and the padded ones
    // are checked against the same pixels packed (how a peer takes a chunk
    // larger than its frame is a guess of its own).
    for (const char* tag : {"Y800", "GREY", "Y8  "}) {
        std::vector<MovieChunk> packed;
        for (int f = 0; f < 2; ++f)
            packed.push_back({"dc", Rows(kH, kW, kW, f)});
        const Bytes reference = VideoAvi(Strf(kW, kH, 8, Code(tag)), packed);
        for (const bool padded : {false, true}) {
            std::vector<MovieChunk> frames;
            frames.reserve(2);
            for (int f = 0; f < 2; ++f)
                frames.push_back({"dc", Rows(kH, padded ? Padded(kW) : kW, kW, f)});
            ExpectFramesAsFfmpeg(dir, VideoAvi(Strf(kW, kH, 8, Code(tag)), frames),
                                 std::string(tag) + (padded ? " padded" : " packed"), 2,
                                 padded ? &reference : nullptr);
        }
    }
    // The raw tags of mencoder: rows top-down and packed; ffmpeg does not
    // read them, so the reference holds the same pixels as BI_RGB top-down.
    struct Peer {
        const char* tag;
        std::uint16_t bits;
        bool swap; // RGB order, BGR in the reference
    };
    for (const Peer p : {Peer{"\x18RGB", 24, false},
                         Peer{"\x18"
                              "BGR",
                              24, true},
                         Peer{" RGB", 32, false}}) {
        const std::size_t size = p.bits / 8, used = kW * size;
        std::vector<MovieChunk> frames, reference;
        for (int f = 0; f < 2; ++f) {
            const Bytes packed = Rows(kH, used, used, f);
            frames.push_back({"dc", packed});
            auto swap = [](std::uint8_t* px) { std::swap(px[0], px[2]); };
            reference.push_back(
                {"db", Relay(packed, kH, used, Padded(used), used, false,
                             p.swap ? std::function<void(std::uint8_t*)>(swap) : nullptr, size)});
        }
        const Bytes ref = VideoAvi(Strf(kW, -kH, p.bits, 0), reference);
        ExpectFramesAsFfmpeg(dir, VideoAvi(Strf(kW, kH, p.bits, Code(p.tag)), frames),
                             std::string("peer tag ") + std::to_string(p.bits), 2, &ref);
    }
}

struct FfmpegRaw {
    const char* pixFmt;
    const char* codec; // the stored biCompression, to show the case is what it says
};

TEST(FramesFormats, FilesOfFfmpegAndMencoder) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    for (const FfmpegRaw c : {FfmpegRaw{"rgb555le", "BI_RGB"}, FfmpegRaw{"bgra", "BI_RGB"},
                              FfmpegRaw{"gray", "Y800"}}) {
        const std::string avi = dir.File(std::string(c.pixFmt) + ".avi");
        ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=35x19:rate=5:duration=0.6 "
                             "-c:v rawvideo -pix_fmt " +
                             std::string(c.pixFmt) + " -y " + Quote(avi)));
        const ToolRun info = RunZebavi({"info", avi});
        EXPECT_NE(info.out.find(c.codec), std::string::npos) << info.out;
        ExpectFramesAsFfmpeg(dir, ReadFile(avi), c.pixFmt, 3);
    }
    if (!HaveTool("mencoder") || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "no mencoder";
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path()) +
                         " && /usr/bin/convert -size 35x19 gradient:red-blue a.png && "
                         "/usr/bin/convert -size 35x19 plasma:fractal -seed 3 b.png"));
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path()) +
                         " && mencoder mf://a.png,b.png -mf fps=5:type=png -ovc raw -vf "
                         "format=bgr24 -nosound -o mencoder.avi"));
    // ffmpeg does not read mencoder's tag: the reference is the pictures.
    ASSERT_EQ(RunZebavi({"frames", dir.File("mencoder.avi"), dir.File("menc")}).status, 0);
    Bytes pictures = FfmpegVideoRgb(dir.File("a.png"));
    pictures.Append(FfmpegVideoRgb(dir.File("b.png")));
    ASSERT_EQ(pictures.size(), 2u * 35 * 19 * 3);
    EXPECT_EQ(DecodeWrittenFrames(dir.File("menc")).data, pictures.data);
}

} // namespace
} // namespace zebavi::test

namespace zebavi::test {
namespace {

// GStreamer's grey and 32-bit raw files (avimux writes Y800 and BI_RGB 32).
TEST(FramesFormats, FilesOfGStreamer) {
    if (!HaveTool("ffmpeg") || !HaveTool("gst-launch-1.0")) GTEST_SKIP() << "no GStreamer";
    TempDir dir;
    for (const char* format : {"GRAY8", "BGRx"}) {
        const std::string avi = dir.File(std::string(format) + ".avi");
        ASSERT_TRUE(RunShell(
            "gst-launch-1.0 -q videotestsrc num-buffers=3 pattern=ball ! "
            "video/x-raw,format=" +
            std::string(format) +
            ",width=35,height=19,framerate=5/1 ! avimux ! filesink location=" + Quote(avi)));
        ExpectFramesAsFfmpeg(dir, ReadFile(avi), format, 3);
    }
}

// A colour table of `count` distinct colours.
Bytes Palette(int count) {
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.U8(static_cast<std::uint8_t>(i * 15))
            .U8(static_cast<std::uint8_t>(255 - i * 9))
            .U8(static_cast<std::uint8_t>(i * 40 % 256))
            .U8(0);
    return b;
}

Bytes RleStrf(std::int32_t width, std::int32_t height, bool rle4) {
    Bytes b = Strf(width, height, rle4 ? 4 : 8, rle4 ? 2 : 1, Palette(16));
    b.data[32] = 16; // biClrUsed
    return b;
}

// A palette change of entries first .. first + count - 1.
Bytes PaletteChange(std::uint8_t first, std::uint8_t count) {
    Bytes b;
    b.U8(first).U8(count).U16(0);
    for (int i = 0; i < count; ++i)
        b.U8(static_cast<std::uint8_t>(200 + i)).U8(static_cast<std::uint8_t>(10 * i)).U8(99).U8(0);
    return b;
}

// Key frames, delta frames that keep the pixels they move over, a palette
// change between them, odd widths: the frames equal ffmpeg's decode.
TEST(FramesFormats, RunLengthKeyAndDeltaFramesBuiltByteByByte) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::vector<MovieChunk> rle8 = {
        {"dc", {3, 1,  0, 4, 2, 3, 4, 5, 0, 0,         // row 0: a run, a literal
                0, 3,  6, 7, 8, 0, 4, 9, 0, 0,         // row 1: odd literal, a run
                7, 10, 0, 0,                           // row 2
                0, 7,  1, 2, 3, 4, 5, 6, 7, 0, 0, 1}}, // row 3, end
        {"dc", {0, 2, 2, 1, 2, 12, 0, 0, 0, 2, 3, 1, 0, 3, 13, 14, 15, 0, 0, 1}, false}, // deltas
        {"pc", PaletteChange(12, 2)},
        {"dc", {0, 1}, false}, // nothing changes but the colours
        // Ends of rows, a move to the last pixel.
        {"dc", {0, 0, 0, 0, 0, 2, 6, 1, 1, 4, 0, 1}, false},
    };
    ExpectFramesAsFfmpeg(dir, VideoAvi(RleStrf(7, 4, false), rle8), "RLE8", 4);
    const std::vector<MovieChunk> rle4 = {
        {"dc", {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 4, 0xAB, 1, 0xC0, 0, 1}},
        {"dc", {0, 2, 1, 1, 2, 0xEE, 0, 1}, false},
        {"pc", PaletteChange(0, 16)},
        {"dc", {0, 2, 4, 2, 1, 0x50, 0, 1}, false},
    };
    ExpectFramesAsFfmpeg(dir, VideoAvi(RleStrf(5, 3, true), rle4), "RLE4", 3);
}

// Bad frames: a "zebavi:" error, or a clean frame; never a read or write
// outside the buffers (the sanitizer build turns one into another status).
TEST(FramesFormats, BadFramesGiveAnErrorOrACleanFrame) {
    TempDir dir;
    struct Case {
        const char* name;
        Bytes strf;
        std::vector<MovieChunk> chunks;
        int status;
        const char* message;
    };
    const Bytes rle8 = RleStrf(7, 4, false), rle4 = RleStrf(5, 3, true);
    const Case cases[] = {
        {"a run past the row", rle8, {{"dc", {200, 3, 9, 4, 0, 1}}}, 0, ""},
        {"a literal past the row",
         rle8,
         {{"dc", {0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}}},
         0,
         ""},
        {"a move past the top", rle8, {{"dc", {0, 2, 0, 9, 5, 5, 0, 1}}}, 0, ""},
        {"a move past the row", rle8, {{"dc", {0, 2, 200, 0, 5, 5, 0, 0, 5, 5}}}, 0, ""},
        {"ends of rows past the top", rle8, {{"dc", Bytes::Zeros(10)}}, 0, ""},
        {"no end mark", rle8, {{"dc", {7, 1, 0, 0, 7, 2}}}, 0, ""},
        {"RLE4 runs past the row",
         rle4,
         {{"dc", {255, 0x12, 0, 255, 1, 2, 3}}},
         1,
         "run past the end"},
        {"a literal past the data",
         rle8,
         {{"dc", {0, 32, 1, 2, 3}}},
         1,
         "run past the end of the chunk"},
        {"a move cut short", rle8, {{"dc", {0, 2, 1}}}, 1, "run past the end"},
        {"a 16-bit frame a byte short",
         Strf(3, 2, 16, 0),
         {{"db", Bytes::Zeros(16)}, {"db", Bytes::Zeros(15)}},
         1,
         "holds 15 bytes, not the 16 of a BI_RGB 16-bit (RGB555) frame"},
        {"a 16-bit frame a byte long", Strf(3, 2, 16, 0), {{"db", Bytes::Zeros(17)}}, 0, ""},
        {"a grey frame cut short",
         Strf(5, 2, 8, Code("Y800")),
         {{"dc", Bytes::Zeros(10)}, {"dc", Bytes::Zeros(9)}},
         1,
         "holds 9 bytes, not the 10"},
        {"16-bit masks of no known layout",
         Strf(3, 2, 16, 3, Bytes{}.U32(0xF).U32(0xF0).U32(0xF00)),
         {{"db", Bytes::Zeros(16)}},
         1,
         "masks f f0 f00"},
        {"BI_BITFIELDS without masks",
         Strf(3, 2, 16, 3),
         {{"db", Bytes::Zeros(16)}},
         1,
         "BI_BITFIELDS 16-bit"},
        {"a top-down RLE frame", RleStrf(7, -4, false), {{"dc", {0, 1}}}, 1, "cannot be top-down"},
        {"a codec it does not read",
         Strf(3, 2, 12, Code("XVID")),
         {{"dc", {1}}},
         1,
         "compressed as 'XVID' 12-bit (frames and sheet read uncompressed 1, 4, 8, 16, 24 and "
         "32-bit"},
        // Sizes the file cannot hold are refused before a buffer is made.
        {"32767 x 32767 8-bit in an 8-byte chunk",
         Strf(32767, 32767, 8, 0),
         {{"db", Bytes::Zeros(8)}},
         1,
         "more than its largest chunk (8 bytes)"},
        {"32767 x 32767 RLE8 in 4 bytes",
         RleStrf(32767, 32767, false),
         {{"dc", {0, 0, 0, 1}}},
         1,
         "hold more pixels than its 4 bytes of chunks can describe"},
        {"a biHeight of -2^31",
         Strf(4, INT32_MIN, 24, 0),
         {{"db", Bytes::Zeros(48)}},
         1,
         "impossible frame size"},
        {"32767 x 32767 24-bit",
         Strf(32767, 32767, 24, 0),
         {{"db", Bytes::Zeros(8)}},
         1,
         "more than the 1 GiB of pixels the tool writes and reads"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.avi"), VideoAvi(c.strf, c.chunks));
        RunShell("rm -rf " + Quote(dir.File("out")));
        const ToolRun run = RunZebavi({"frames", dir.File("in.avi"), dir.File("out")});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err.rfind("zebavi: ", 0), 0u) << c.name;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        }
    }
}

// Run-length frames with bytes changed at random (a fixed seed).
TEST(FramesFormats, RunLengthFramesWithChangedBytesGiveAnErrorOrACleanFrame) {
    TempDir dir;
    const Bytes frame = {3, 1, 0, 4, 2, 3, 4, 5, 0, 0,  0, 3, 6, 7,
                         8, 0, 4, 9, 0, 2, 3, 1, 7, 10, 0, 0, 0, 1};
    std::uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 30; ++round) {
        std::vector<MovieChunk> chunks;
        for (int f = 0; f < 6; ++f) {
            Bytes b = frame;
            for (int k = 0; k < 3; ++k)
                b.data[next() % b.size()] = static_cast<std::uint8_t>(next());
            chunks.push_back({"dc", b});
        }
        WriteFile(dir.File("in.avi"),
                  VideoAvi(RleStrf(round % 2 ? 7 : 5, 4, round % 3 == 0), chunks));
        const int status = RunZebavi({"frames", dir.File("in.avi"), dir.File("out")}).status;
        EXPECT_TRUE(status == 0 || status == 1) << "round " << round << ": " << status;
    }
}

} // namespace
} // namespace zebavi::test

namespace zebavi::test {
namespace {

// make --codec rle8: ffmpeg decodes the file to exactly the pixels given,
// frames reads them back the same, and no chunk passes the encoder's bound.
TEST(MakeRle8, DecodesToTheStoredPixelsWithinTheBound) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    std::vector<std::uint32_t> colors;
    for (std::uint32_t i = 0; i < 20; ++i) // pixels take the values 2 to 16
        colors.push_back(i * 0x0B0907 + 0x050301);
    struct Case {
        const char* name;
        int width, height;
        const char* keyInterval;
    };
    for (const Case c : {Case{"33 x 17, key every 3", 33, 17, "3"}, Case{"1 x 5", 1, 5, "30"},
                         Case{"600 x 3, every frame a key frame", 600, 3, "1"}}) {
        std::vector<std::string> args = {"make", dir.File("out.avi"), "--codec",
                                         "rle8", "--key-interval",    c.keyInterval};
        std::vector<std::uint8_t> expected;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width * c.height), 2);
        std::uint32_t noise = 7;
        for (int f = 0; f < 7; ++f) {
            if (f == 3) { // noise: literal runs all over
                for (auto& p : pixels)
                    p = static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 28);
            } else if (f == 4) { // alternating pixels: the worst for runs
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = static_cast<std::uint8_t>(i % 2 ? 5 : 9);
            } else if (f != 5) { // a block moves over the picture (frame 5 repeats 4)
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        if (x >= f * 4 && x < f * 4 + 6 && y % 3 != 0)
                            pixels[static_cast<std::size_t>(y) * c.width +
                                   static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(10 + f);
            }
            const std::string bmp = dir.File("f" + std::to_string(f) + ".bmp");
            WriteBmp8(bmp, c.width, c.height, colors, pixels);
            args.push_back(bmp);
            const auto rgb = ToRgb(colors, pixels);
            expected.insert(expected.end(), rgb.begin(), rgb.end());
        }
        const ToolRun run = RunZebavi(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.out.find("RLE8 with"), std::string::npos) << run.out;
        EXPECT_EQ(FfmpegVideoRgb(dir.File("out.avi")).data, expected) << c.name;
        RunShell("rm -rf " + Quote(dir.File("back")));
        ASSERT_EQ(RunZebavi({"frames", dir.File("out.avi"), dir.File("back")}).status, 0);
        EXPECT_EQ(DecodeWrittenFrames(dir.File("back")).data, expected) << c.name;

        MainAVIHeader main{};
        AVIFILEREC* file = AVIOPEN(dir.File("out.avi").c_str(), MMIO_READ, &main, sizeof main);
        ASSERT_NE(file, nullptr);
        const std::uint64_t bound =
            static_cast<std::uint64_t>(c.height) * (c.width + 2 * ((c.width + 253) / 254) + 3);
        std::int32_t length = 0;
        std::uint16_t kind = 0;
        int chunks = 0;
        for (std::int32_t n = 0; AVIGETCHUNKINFO(file, 0, n, &length, nullptr, &kind) == 1; ++n) {
            EXPECT_EQ(kind, AVI_KIND('d', 'c'));
            EXPECT_LE(static_cast<std::uint64_t>(length), bound) << c.name << " frame " << n;
            if (n == 5 && c.keyInterval != std::string("1")) {
                EXPECT_EQ(length, 2) << "a repeat";
            }
            ++chunks;
        }
        AVICLOSE(file);
        EXPECT_EQ(chunks, 7);
    }
}

TEST(MakeRle8, RefusesTwentyFourBitFrames) {
    TempDir dir;
    WriteBmp24(dir.File("a.bmp"), 2, 2, std::vector<std::uint8_t>(12, 9));
    const ToolRun run =
        RunZebavi({"make", dir.File("out.avi"), dir.File("a.bmp"), "--codec", "rle8"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--codec rle8 takes frames of 8 bits or fewer"), std::string::npos)
        << run.err;
    EXPECT_EQ(RunZebavi({"make", dir.File("out.avi"), dir.File("a.bmp"), "--codec", "xvid"}).status,
              2);
}

} // namespace
} // namespace zebavi::test

// MJPEG: JPEG pictures built into AVI files here, frames and sheet on them;
// raw frames as PNG files. The JPEG pictures are ffmpeg's, the files handed
// back to it (and to ImageMagick) are the tool's outputs.
namespace zebavi::test {
namespace {

const std::string kConvert = "/usr/bin/convert";

// `count` JPEG pictures of ffmpeg's test source at `size`, as their bytes.
std::vector<Bytes> FfmpegJpegs(const TempDir& dir, const std::string& size, int count,
                               const std::string& options) {
    const std::string pattern = dir.File("source_%d.jpg");
    if (!RunShell("ffmpeg -v error -f lavfi -i testsrc=size=" + size + ":rate=5 -frames:v " +
                  std::to_string(count) + " -c:v mjpeg -q:v 3 " + options + " -y " +
                  Quote(pattern)))
        return {};
    std::vector<Bytes> pictures;
    for (int i = 1; i <= count; ++i)
        pictures.push_back(ReadFile(dir.File("source_" + std::to_string(i) + ".jpg")));
    return pictures;
}

Bytes MjpegStrf(std::int32_t width, std::int32_t height) {
    return Strf(width, height, 24, Code("MJPG"));
}

// The largest difference of two decodes of the same size.
int LargestDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int{a.data[i]} - int{b.data[i]}));
    return worst;
}

// The RGB bytes of a picture file (or of a folder's sequence, by pattern)
// as ImageMagick reads them.
std::string MagickRgb(const std::string& path) {
    return CommandOutput(kConvert + " " + Quote(path) + " -depth 8 rgb:-");
}

// A dropped frame (an empty chunk) repeats the frame before it, in JPEG
// files as stored, in PNG files decoded and on the sheet; before the first
// picture it is a black one of the stream's size.
TEST(FramesOfMjpeg, ADroppedFrameRepeatsTheFrameBefore) {
    if (!HaveTool("ffmpeg") || !HaveTool(kConvert)) GTEST_SKIP() << "no ffmpeg or ImageMagick";
    TempDir dir;
    const std::vector<Bytes> jpegs = FfmpegJpegs(dir, "48x32", 2, "-pix_fmt yuvj444p");
    ASSERT_EQ(jpegs.size(), 2u);
    const Bytes& a = jpegs[0];
    const Bytes& b = jpegs[1];
    WriteFile(dir.File("in.avi"),
              VideoAvi(MjpegStrf(48, 32),
                       {{"dc", {}}, {"dc", a}, {"dc", {}}, {"dc", b}, {"dc", {}}, {"dc", {}}}));
    // As stored: the bytes of the picture before (ffmpeg's carry their tables).
    ASSERT_EQ(RunZebavi({"frames", dir.File("in.avi"), dir.File("jpg")}).status, 0);
    const std::vector<std::string> names = FilesIn(dir.File("jpg"));
    ASSERT_EQ(names.size(), 6u);
    const Bytes* expected[] = {nullptr, &a, &a, &b, &b, &b};
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_EQ(ReadFile(dir.File("jpg/" + names[i])).data, expected[i]->data) << names[i];
    const Bytes black = FfmpegVideoRgb(dir.File("jpg/" + names[0]));
    ASSERT_EQ(black.size(), 48u * 32 * 3);
    EXPECT_EQ(*std::max_element(black.data.begin(), black.data.end()), 0) << "a black picture";
    // A range that starts on a dropped frame still finds the picture before.
    ASSERT_EQ(
        RunZebavi({"frames", dir.File("in.avi"), dir.File("one"), "--first", "2", "--count", "1"})
            .status,
        0);
    EXPECT_EQ(ReadFile(dir.File("one/frame_000002.jpg")).data, a.data);

    // Decoded: the same picture twice, and within JPEG rounding of ffmpeg's.
    ASSERT_EQ(RunZebavi({"frames", dir.File("in.avi"), dir.File("png/%02d.png")}).status, 0);
    EXPECT_EQ(ReadFile(dir.File("png/01.png")).data, ReadFile(dir.File("png/02.png")).data);
    EXPECT_EQ(ReadFile(dir.File("png/03.png")).data, ReadFile(dir.File("png/05.png")).data);
    EXPECT_LE(LargestDifference(FfmpegVideoRgb(dir.File("png/03.png")),
                                FfmpegVideoRgb(dir.File("source_2.jpg"))),
              4);

    // On the sheet: cells 1 and 2 alike, 3 to 5 alike, 0 black.
    ASSERT_EQ(RunZebavi({"sheet", dir.File("in.avi"), dir.File("sheet.bmp"), "--width", "48",
                         "--columns", "6", "--count", "6"})
                  .status,
              0);
    const std::string rgb = MagickRgb(dir.File("sheet.bmp"));
    const int width = 6 * 50 + 2;
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * (12 + 32 + 12 + 2 + 2) * 3);
    auto cell = [&](int k) {
        std::string pixels;
        for (int y = 0; y < 32; ++y)
            pixels +=
                rgb.substr((static_cast<std::size_t>(14 + y) * width + 2 + 50 * k) * 3, 48 * 3);
        return pixels;
    };
    EXPECT_EQ(cell(0), std::string(48 * 32 * 3, '\0'));
    EXPECT_EQ(cell(1), cell(2));
    EXPECT_NE(cell(1), cell(3));
    EXPECT_EQ(cell(3), cell(4));
    EXPECT_EQ(cell(3), cell(5));
}

// The DHT segments of a JPEG picture before its first scan taken out, as
// MJPEG writers leave them out.
Bytes WithoutHuffmanTables(const Bytes& jpeg) {
    Bytes out;
    out.Append(Bytes{0xFF, 0xD8});
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg.data[at + 1] != 0xDA) {
        const std::size_t length = std::size_t{jpeg.data[at + 2]} << 8 | jpeg.data[at + 3];
        if (jpeg.data[at + 1] != 0xC4)
            out.data.insert(out.data.end(), jpeg.data.begin() + static_cast<std::ptrdiff_t>(at),
                            jpeg.data.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    out.data.insert(out.data.end(), jpeg.data.begin() + static_cast<std::ptrdiff_t>(at),
                    jpeg.data.end());
    return out;
}

// Frames coded with the standard Huffman tables and stored without them:
// frames writes JPEG files that decode as the pictures with their tables
// do, and the sheet is the same as of the pictures with their tables.
TEST(FramesOfMjpeg, FramesWithoutHuffmanTablesGetTheStandardOnes) {
    if (!HaveTool("ffmpeg") || !HaveTool(kConvert)) GTEST_SKIP() << "no ffmpeg or ImageMagick";
    TempDir dir;
    const std::vector<Bytes> jpegs = FfmpegJpegs(dir, "40x24", 3, "-huffman default");
    ASSERT_EQ(jpegs.size(), 3u);
    std::vector<MovieChunk> whole, bare;
    for (const Bytes& jpeg : jpegs) {
        whole.push_back({"dc", jpeg});
        bare.push_back({"dc", WithoutHuffmanTables(jpeg)});
        ASSERT_LT(bare.back().data.size() + 400, jpeg.size()) << "the tables are out";
    }
    RunShell("mkdir " + Quote(dir.File("whole")) + " " + Quote(dir.File("bare")));
    WriteFile(dir.File("whole/in.avi"), VideoAvi(MjpegStrf(40, 24), whole));
    WriteFile(dir.File("bare/in.avi"), VideoAvi(MjpegStrf(40, 24), bare));
    ASSERT_EQ(RunZebavi({"frames", dir.File("bare/in.avi"), dir.File("bare/jpg")}).status, 0);
    for (const std::string& name : FilesIn(dir.File("bare/jpg"))) {
        const Bytes written = ReadFile(dir.File("bare/jpg/" + name));
        EXPECT_EQ(WithoutHuffmanTables(written).size() + 420, written.size())
            << name << ": one DHT segment of the four tables";
    }
    Bytes sources;
    for (int i = 1; i <= 3; ++i)
        sources.Append(FfmpegVideoRgb(dir.File("source_" + std::to_string(i) + ".jpg")));
    ASSERT_EQ(sources.size(), 3u * 40 * 24 * 3);
    EXPECT_EQ(FfmpegVideoRgb(dir.File("bare/jpg/frame_%06d.jpg"), "-framerate 5").data,
              sources.data);
    std::string sheets[2];
    for (const char* side : {"whole", "bare"}) {
        const std::string out = dir.File(std::string(side) + "/sheet.png");
        ASSERT_EQ(
            RunZebavi({"sheet", dir.File(std::string(side) + "/in.avi"), out, "--width", "40"})
                .status,
            0)
            << side;
        sheets[side[0] == 'b'] = MagickRgb(out);
    }
    const std::size_t header = std::size_t{12} * (3 * 42 + 2) * 3; // names the file's size
    ASSERT_GT(sheets[0].size(), header);
    EXPECT_EQ(sheets[0].substr(header), sheets[1].substr(header));
}

// Raw frames as PNG files by a name pattern: exactly ffmpeg's decode; grey
// frames as one grey channel (PNG colour type 0), the others as RGB (2).
TEST(FramesAsPng, UncompressedFramesAreExact) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    for (const char* pixFmt : {"pal8", "gray", "bgr24", "rgb555le"}) {
        const std::string avi = dir.File(std::string(pixFmt) + ".avi");
        ASSERT_TRUE(RunShell("ffmpeg -v error -f lavfi -i testsrc=size=35x19:rate=5:duration=0.6 "
                             "-c:v rawvideo -pix_fmt " +
                             std::string(pixFmt) + " -y " + Quote(avi)));
        const std::string pattern = dir.File(std::string(pixFmt) + "/f%d.png");
        const ToolRun run = RunZebavi({"frames", avi, pattern});
        ASSERT_EQ(run.status, 0) << pixFmt << ": " << run.err;
        EXPECT_EQ(FilesIn(dir.File(pixFmt)),
                  (std::vector<std::string>{"f0.png", "f1.png", "f2.png"}));
        EXPECT_EQ(FfmpegVideoRgb(pattern, "-framerate 5 -start_number 0").data,
                  FfmpegVideoRgb(avi).data)
            << pixFmt;
        const Bytes png = ReadFile(dir.File(std::string(pixFmt) + "/f1.png"));
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png.data[25], std::string(pixFmt) == "gray" ? 0 : 2) << pixFmt;
    }
}

// MJPEG frames that cannot be what they claim: an error naming the frame,
// or a picture; never a read or write outside the buffers, nor a picture
// buffer sized by a header that its chunks could not fill.
TEST(FramesOfMjpeg, BadFramesGiveAnErrorOrAPicture) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::vector<Bytes> jpegs = FfmpegJpegs(dir, "16x16", 1, "");
    ASSERT_EQ(jpegs.size(), 1u);
    const Bytes& jpeg = jpegs[0];
    // The picture with the size in its SOF0 header changed.
    auto resized = [&jpeg](std::uint16_t width, std::uint16_t height) {
        Bytes b = jpeg;
        for (std::size_t i = 2; i + 9 < b.size(); ++i)
            if (b.data[i] == 0xFF && b.data[i + 1] == 0xC0) {
                b.data[i + 5] = static_cast<std::uint8_t>(height >> 8);
                b.data[i + 6] = static_cast<std::uint8_t>(height);
                b.data[i + 7] = static_cast<std::uint8_t>(width >> 8);
                b.data[i + 8] = static_cast<std::uint8_t>(width);
                break;
            }
        return b;
    };
    Bytes cut = jpeg;
    cut.data.resize(jpeg.size() / 2);
    // A DHT segment of one table of 16 x 20 codes after SOI: more than the
    // 256 byte values a table codes.
    Bytes overlong{0xFF, 0xD8, 0xFF, 0xC4, 339 >> 8, 339 & 0xFF, 0x00};
    for (int i = 0; i < 16; ++i)
        overlong.U8(20);
    overlong.Append(Bytes::Zeros(320));
    overlong.data.insert(overlong.data.end(), jpeg.data.begin() + 2, jpeg.data.end());
    struct Case {
        const char* name;
        Bytes strf;
        Bytes chunk;
        const char* format; // --format
        int status;         // 0, 1 or 2; -1: 0 or 1
        const char* message;
    };
    const Case cases[] = {
        {"not a picture", MjpegStrf(16, 16), {1, 2, 3}, "png", 1, "not a PNG or JPEG picture"},
        {"not a picture, as stored", MjpegStrf(16, 16), {1, 2, 3}, "jpg", 0, ""},
        {"another size", MjpegStrf(32, 16), jpeg, "png", 1,
         "frame 0 is a JPEG picture of 16x16 pixels in a stream of 32x16 frames"},
        {"a header larger than its chunk can code", MjpegStrf(16000, 16000), resized(16000, 16000),
         "png", 1, "cannot code a JPEG picture of 16000x16000 pixels"},
        {"a header larger than its stream", MjpegStrf(16, 16), resized(16000, 16000), "bmp", 1,
         "bytes cannot code a JPEG picture of 16000x16000"},
        {"more pixels than decoded", MjpegStrf(32767, 32767), jpeg, "bmp", 1,
         "more than the 268435455 pixels the tool decodes"},
        {"no frame size", MjpegStrf(0, 16), jpeg, "png", 1, "MJPEG with an impossible frame size"},
        {"no frame size, as stored", MjpegStrf(0, 16), jpeg, "jpg", 0, ""},
        {"cut short", MjpegStrf(16, 16), cut, "png", -1, ""},
        {"a Huffman table of 320 codes", MjpegStrf(16, 16), overlong, "png", 1,
         "a JPEG Huffman table (DHT) of more than 256 codes"},
        {"JPEG files of raw frames", Strf(2, 2, 24, 0), Bytes::Zeros(16), "jpg", 2,
         "JPEG files are written for MJPEG streams only"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.avi"), VideoAvi(c.strf, {{"dc", c.chunk}}));
        RunShell("rm -rf " + Quote(dir.File("out")));
        const ToolRun run =
            RunZebavi({"frames", dir.File("in.avi"), dir.File("out"), "--format", c.format});
        if (c.status < 0) {
            EXPECT_TRUE(run.status == 0 || run.status == 1) << c.name << ": " << run.err;
            continue;
        }
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
    // Bytes changed at random (a fixed seed), decoded by frames and sheet.
    std::uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 40; ++round) {
        Bytes b = jpeg;
        for (int k = 0; k < 4; ++k)
            b.data[next() % b.size()] = static_cast<std::uint8_t>(next());
        WriteFile(dir.File("in.avi"), VideoAvi(MjpegStrf(16, 16), {{"dc", b}, {"dc", jpeg}}));
        const int frames = RunZebavi({"frames", dir.File("in.avi"), dir.File("out/%d.png")}).status;
        EXPECT_TRUE(frames == 0 || frames == 1) << "round " << round << ": " << frames;
        const int sheet = RunZebavi({"sheet", dir.File("in.avi"), dir.File("sheet.bmp")}).status;
        EXPECT_TRUE(sheet == 0 || sheet == 1) << "round " << round << ": " << sheet;
    }
}

} // namespace
} // namespace zebavi::test
