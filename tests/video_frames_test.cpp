// The frames a contact sheet shows (tools/movies/video_frames.h), each
// decoded from the nearest key frame before it: for every choice of frames,
// the picture and colours that decoding every chunk from the first gives,
// over run-length key and delta frames, a delta frame that redraws every
// pixel, an uncompressed chunk among run-length ones, dropped frames and
// palette changes; which run-length codes set every pixel; and a too short
// uncompressed frame refused from its size, as decoding it refuses it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/frame_decoder.h"
#include "formats/rle_video.h"
#include "formats/video_format.h"
#include "movies/avi_reader.h"
#include "movies/video_frames.h"
#include "support/riff_builder.h"
#include "support/temp_dir.h"
#include "support/tool_error.h"

namespace zebavi::test {
namespace {

constexpr int kW = 64, kH = 8;

// A BITMAPINFOHEADER of kW x kH and `bits`, with a 256-entry grey table for 8 bits.
Bytes Strf(std::uint16_t bits, std::uint32_t compression) {
    Bytes b;
    b.U32(40).U32(kW).U32(kH).U16(1).U16(bits).U32(compression).U32(0).U32(0).U32(0);
    b.U32(bits == 8 ? 256 : 0).U32(0);
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            b.U8(static_cast<std::uint8_t>(i)).U8(static_cast<std::uint8_t>(i)).U8(0).U8(0);
    return b;
}

struct Piece {
    const char* id; // "00dc", "00pc"
    Bytes data;
};

// One video stream, its chunks indexed in idx1.
Bytes Movie(const Bytes& strf, const std::vector<Piece>& pieces) {
    std::vector<Bytes> movi;
    Bytes index;
    std::uint32_t offset = 4, frames = 0;
    for (const Piece& p : pieces) {
        movi.push_back(Chunk(p.id, p.data));
        index.Append(IndexEntry(p.id, std::string(p.id) == "00pc" ? 0x100 : 0, offset,
                                static_cast<std::uint32_t>(p.data.size())));
        offset += static_cast<std::uint32_t>(movi.back().size());
        frames += std::string(p.id) == "00pc" ? 0 : 1;
    }
    Bytes strh = StreamHeader("vids");
    strh.data[20] = 1;  // dwScale
    strh.data[24] = 25; // dwRate
    return Riff("AVI ", {List("hdrl", {Chunk("avih", MainHeader(0x10, frames, 1)),
                                       List("strl", {Chunk("strh", strh), Chunk("strf", strf)})}),
                         List("movi", movi), Chunk("idx1", index)});
}

Bytes FromTool(const tool::Bytes& b) {
    Bytes out;
    out.data = b;
    return out;
}

// Pixels of frame f: a background that changes every third frame and a
// square that moves on it, so that a delta frame moves over most pixels,
// which a wrong picture below it would show.
tool::Bytes Pixels(int f) {
    tool::Bytes p(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool square = y >= 2 && y < 4 && x >= 4 * f % 56 && x < 4 * f % 56 + 4;
            p[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(square ? 100 + f : 10 + (x * 7 + y * 13 + f / 3) % 50);
        }
    return p;
}

// The run-length movie: its frames are key (K), delta (D), dropped (-),
// redrawn without moves (R), uncompressed (U), and a palette change (P):
//   K D - P R D U D D - K D
Bytes RunLengthMovie() {
    std::vector<Piece> pieces;
    tool::Bytes previous;
    int f = 0;
    const auto coded = [&](bool key) {
        const tool::Bytes now = Pixels(f++);
        tool::Bytes codes;
        EXPECT_EQ(tool::EncodeRle8(now.data(), key ? nullptr : previous.data(), kW, kH, kW, &codes),
                  key)
            << "frame " << f - 1;
        previous = now;
        pieces.push_back({"00dc", FromTool(codes)});
    };
    coded(true);
    coded(false);
    pieces.push_back({"00dc", {}});
    Bytes change;
    change.U8(10).U8(2).U16(0).U8(200).U8(0).U8(0).U8(0).U8(0).U8(200).U8(0).U8(0);
    pieces.push_back({"00pc", change});
    { // every pixel as runs of one, rows ended, the bitmap ended: no move
        const tool::Bytes now = Pixels(f++);
        Bytes codes;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x)
                codes.U8(1).U8(now[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)]);
            codes.U8(0).U8(y + 1 < kH ? 0 : 1);
        }
        previous = now;
        pieces.push_back({"00dc", codes});
    }
    coded(false);
    {
        const tool::Bytes now = Pixels(f++);
        previous = now;
        pieces.push_back({"00dc", FromTool(now)}); // kW x kH bytes: uncompressed
    }
    coded(false);
    coded(false);
    pieces.push_back({"00dc", {}});
    coded(true);
    coded(false);
    return Movie(Strf(8, 1), pieces);
}

struct Frame {
    tool::Bytes rows, colors;
    bool operator==(const Frame&) const = default;
};

// Every frame decoded in order from the first: what each shown frame must be.
std::vector<Frame> DecodedInOrder(const tool::AviReader& avi, const tool::VideoFormat& format) {
    const std::vector<tool::ChunkInfo> chunks = avi.Chunks(0);
    tool::FrameDecoder decoder(format);
    std::vector<Frame> frames;
    tool::Bytes data;
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        avi.ReadChunk(0, static_cast<std::int32_t>(n), chunks[n], &data);
        if (chunks[n].kind == tool::kKindPaletteChange) {
            decoder.ApplyPaletteChange(data);
            continue;
        }
        decoder.Decode(data, "in order");
        frames.push_back({decoder.Picture().rows, decoder.Picture().colors});
    }
    return frames;
}

TEST(VideoFrames, EachChoiceOfFramesShowsWhatDecodingEveryFrameShows) {
    TempDir dir;
    WriteFile(dir.File("rle.avi"), RunLengthMovie());
    const tool::AviReader avi(dir.File("rle.avi"));
    const tool::VideoFormat format = tool::DescribeVideoFormat(avi.Streams()[0].format, "rle");
    const std::vector<Frame> expected = DecodedInOrder(avi, format);
    const auto count = static_cast<std::uint32_t>(expected.size());
    ASSERT_EQ(count, 11u);
    const std::vector<tool::ChunkInfo> chunks = avi.Chunks(0);

    // Every frame alone, every pair, and increasing choices drawn at random.
    std::vector<std::vector<std::uint32_t>> choices;
    for (std::uint32_t a = 0; a < count; ++a) {
        choices.push_back({a});
        for (std::uint32_t b = a + 1; b < count; ++b)
            choices.push_back({a, b});
    }
    std::mt19937 draw(3);
    for (int i = 0; i < 200; ++i) {
        std::vector<std::uint32_t> chosen;
        for (std::uint32_t f = 0; f < count; ++f)
            if (draw() % 3 == 0) chosen.push_back(f);
        choices.push_back(chosen);
    }
    for (const auto& chosen : choices) {
        tool::VideoFrames frames(avi, 0, chunks, format, "rle");
        ASSERT_EQ(frames.Count(), count);
        std::string shown;
        for (const std::uint32_t f : chosen) {
            shown += std::to_string(f) + " ";
            const tool::Image& picture = frames.Picture(f);
            EXPECT_EQ((Frame{picture.rows, picture.colors}), expected[f]) << "frames " << shown;
        }
    }
}

TEST(VideoFrames, RunLengthCodesThatSetEveryPixelAreTold) {
    struct Case {
        const char* what;
        Bytes codes;
        bool every;
    };
    // Width 4, height 2.
    const Case cases[] = {
        {"two rows of runs, ended", {4, 1, 0, 0, 4, 2, 0, 1}, true},
        {"a literal and a run, data ending on the last row",
         {0, 3, 5, 6, 7, 0, 1, 8, 0, 0, 4, 2},
         true},
        {"a run past the row's end", {9, 1, 0, 0, 4, 2, 0, 1}, true},
        {"the last row ended", {4, 1, 0, 0, 4, 2, 0, 0}, true},
        {"a row ended early", {3, 1, 0, 0, 4, 2, 0, 1}, false},
        {"the bitmap ended early", {4, 1, 0, 1}, false},
        {"a move", {4, 1, 0, 2, 0, 1, 0, 1}, false},
        {"the data ends early", {4, 1, 0, 0, 2, 2}, false},
        {"a literal past the data", {4, 1, 0, 0, 0, 4, 1, 2}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::RleSetsEveryPixel(c.codes.bytes(), c.codes.size(), false, 4, 2), c.every)
            << c.what;
    // RLE4: a literal of 4 pixels in 2 bytes, then the second row.
    const Bytes rle4 = {0, 4, 0x12, 0x34, 0, 0, 4, 0x56, 0, 1};
    EXPECT_TRUE(tool::RleSetsEveryPixel(rle4.bytes(), rle4.size(), true, 4, 2));
}

TEST(VideoFrames, AShortUncompressedFrameIsRefusedFromItsSizeAsDecodingRefusesIt) {
    TempDir dir;
    std::vector<Piece> pieces;
    pieces.reserve(4);
    for (int f = 0; f < 4; ++f)
        pieces.push_back({"00db", Pattern(f == 2 ? 30 : kW * kH, static_cast<std::uint8_t>(f))});
    WriteFile(dir.File("raw.avi"), Movie(Strf(8, 0), pieces));
    const tool::AviReader avi(dir.File("raw.avi"));
    const tool::VideoFormat format = tool::DescribeVideoFormat(avi.Streams()[0].format, "raw");
    const std::vector<tool::ChunkInfo> chunks = avi.Chunks(0);
    tool::VideoFrames frames(avi, 0, chunks, format, "raw");
    EXPECT_NO_THROW(frames.CheckSizes(1));
    std::string bySize, byDecoding;
    try {
        frames.CheckSizes(3);
    } catch (const tool::ToolError& e) {
        bySize = e.what();
    }
    tool::FrameDecoder decoder(format);
    tool::Bytes data;
    avi.ReadChunk(0, 2, chunks[2], &data);
    try {
        decoder.Decode(data, "raw: frame 2");
    } catch (const tool::ToolError& e) {
        byDecoding = e.what();
    }
    EXPECT_FALSE(bySize.empty());
    EXPECT_EQ(bySize, byDecoding);
    // The frames around it are shown as they are.
    EXPECT_EQ(frames.Picture(3).rows.size(), static_cast<std::size_t>(kW * kH));
}

} // namespace
} // namespace zebavi::test
