// The sheet command; its usage and summary are in kSheetCommand at the end.
//
// A contact sheet: N frames spread evenly over a video stream (the first and
// the last among them), each scaled to W pixels wide keeping the frame's
// aspect ratio, laid out C to a row on one canvas with a border of kBorder
// pixels around and between them and each frame's number drawn under it:
//
//   +--------+--------+     cell: the scaled frame (W x H), then a label
//   | frame  | frame  |     strip of kLabel pixels with the number centred
//   |   0    |   12   |     canvas: C cells across, ceil(N / C) down, with
//   +--------+--------+     kBorder pixels of the background between
//
// Movies of 8-bit frames (palette, grey, run-length) get an 8-bit canvas
// with the stream's own colour table, the frames scaled onto it by the
// toolkit's DibStretchRect; the others a 24-bit canvas, scaled by the
// tool's copy that samples as the toolkit does (formats/scaled_copy.h).
// The background is the table's colour nearest to black, the numbers its
// nearest to white. Every frame is decoded in order, as delta frames and
// palette changes build on those before; the formats are those of frames,
// but for MJPEG, whose frames the tool does not decode.
#include <algorithm>
#include <cstdio>

#include "commands/command_table.h"
#include "formats/avi_formats.h"
#include "formats/bmp_file.h"
#include "formats/digit_font.h"
#include "formats/frame_decoder.h"
#include "formats/packed_dib.h"
#include "formats/scaled_copy.h"
#include "formats/video_format.h"
#include "movies/avi_reader.h"
#include "support/arguments.h"
#include "support/file_checks.h"
#include "support/report.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::int32_t kBorder = 2;
constexpr std::int32_t kLabel = kDigitHeight + 4; // 2 pixels above and below the digits

// The index of the colour-table entry nearest to (red, green, blue).
std::uint8_t NearestIndex(const Bytes& colors, int red, int green, int blue) {
    std::uint8_t best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const int b = colors[4 * i] - blue, g = colors[4 * i + 1] - green,
                  r = colors[4 * i + 2] - red;
        const long distance = long{r} * r + long{g} * g + long{b} * b;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<std::uint8_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

struct Layout {
    std::int32_t tileWidth, tileHeight, columns, rows;

    [[nodiscard]] std::int32_t CellX(std::uint32_t k) const {
        return kBorder + static_cast<std::int32_t>(k % columns) * (tileWidth + kBorder);
    }
    [[nodiscard]] std::int32_t CellY(std::uint32_t k) const {
        return kBorder + static_cast<std::int32_t>(k / static_cast<std::uint32_t>(columns)) *
                             (tileHeight + kLabel + kBorder);
    }
    [[nodiscard]] std::uint64_t CanvasWidth() const {
        return std::uint64_t{static_cast<std::uint32_t>(columns)} * (tileWidth + kBorder) + kBorder;
    }
    [[nodiscard]] std::uint64_t CanvasHeight() const {
        return std::uint64_t{static_cast<std::uint32_t>(rows)} * (tileHeight + kLabel + kBorder) +
               kBorder;
    }
};

// The canvas, and the frames put onto it one by one.
class Sheet {
  public:
    Sheet(const Layout& layout, const VideoFormat& format) : layout_(layout) {
        canvas_.width = static_cast<std::int32_t>(layout.CanvasWidth());
        canvas_.height = static_cast<std::int32_t>(layout.CanvasHeight());
        canvas_.bitCount = format.WrittenBits();
        std::uint8_t background[3] = {0, 0, 0};
        if (canvas_.bitCount == 8) {
            canvas_.colors = format.colors;
            background[0] = NearestIndex(canvas_.colors, 0, 0, 0);
            ink_[0] = NearestIndex(canvas_.colors, 255, 255, 255);
        }
        canvas_.rows.assign(std::size_t{canvas_.RowLength()} *
                                static_cast<std::size_t>(canvas_.height),
                            background[0]);
        if (canvas_.bitCount == 8) {
            palette_.Reset(PaletteFromColors(canvas_.colors));
            dib_ = std::make_unique<OwnedDib>(PackImage(canvas_));
        }
    }

    void Put(std::uint32_t k, const Image& frame) {
        const std::int32_t x = layout_.CellX(k), y = layout_.CellY(k);
        if (canvas_.bitCount == 24) {
            ScaledCopy24(frame, &canvas_, x, y, layout_.tileWidth, layout_.tileHeight);
            return;
        }
        const OwnedDib source(PackImage(frame));
        DibStretchRect(dib_->Get(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       static_cast<std::int16_t>(layout_.tileWidth),
                       static_cast<std::int16_t>(layout_.tileHeight), source.Get(), 0, 0,
                       static_cast<std::int16_t>(frame.width),
                       static_cast<std::int16_t>(frame.height), palette_.Get(), XFER_COPY);
    }

    // The canvas with the numbers of the frames drawn under them.
    Image Finish(const std::vector<std::uint32_t>& numbers) {
        if (canvas_.bitCount == 8) UnpackPixels(dib_->Get(), false, &canvas_);
        for (std::uint32_t k = 0; k < numbers.size(); ++k) {
            const std::string text = std::to_string(numbers[k]);
            const std::int32_t x = layout_.CellX(k) + (layout_.tileWidth - DigitsWidth(text)) / 2;
            DrawDigits(&canvas_, std::max(x, layout_.CellX(k)),
                       layout_.CellY(k) + layout_.tileHeight + 2, text, ink_);
        }
        return std::move(canvas_);
    }

  private:
    Layout layout_;
    Image canvas_;
    std::uint8_t ink_[3] = {255, 255, 255};
    OwnedPalette palette_;
    std::unique_ptr<OwnedDib> dib_;
};

int RunSheet(const Arguments& a) {
    const std::string& path = a.Positional()[0];
    const std::string& out = a.Positional()[1];
    const std::uint32_t columns = a.Number("columns", 4, 256);
    const std::uint32_t wanted = a.Number("count", 12, 4096);
    const std::uint32_t width = a.Number("width", 160, 8000);
    if (columns == 0 || wanted == 0) throw UsageError("--columns and --count must be at least 1");
    if (width < 8) throw UsageError("--width must be at least 8");

    RefuseOutputOverInputs(out, {path});
    const AviReader avi(path);
    const StreamDescription& stream =
        avi.StreamOfType(MakeFourCC("vids"), a.Has("stream"), a.Number("stream", 0, 99));
    const std::string where = path + ": stream " + std::to_string(stream.number);
    const VideoFormat format = DescribeVideoFormat(stream.format, where);
    if (format.coding == FrameCoding::kJpeg)
        Fail(where + " is MJPEG, whose frames the tool does not decode ('zebavi frames' writes "
                     "them as JPEG files)");

    const std::vector<ChunkInfo> chunks = avi.Chunks(stream.number);
    const VideoChunkTotals totals = SumVideoChunks(chunks);
    const std::uint32_t total = totals.frames;
    if (total == 0) Fail(where + " has no frames");
    CheckFrameFitsChunks(format, totals.largest, totals.bytes, where);

    // The frames shown: the first, the last and those evenly between.
    const std::uint32_t count = std::min(wanted, total);
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t k = 0; k < count; ++k)
        numbers.push_back(
            count == 1 ? 0
                       : static_cast<std::uint32_t>(std::uint64_t{k} * (total - 1) / (count - 1)));
    const std::uint64_t tileHeight = std::max<std::uint64_t>(
        1, (std::uint64_t{width} * static_cast<std::uint32_t>(format.height) +
            static_cast<std::uint32_t>(format.width) / 2) /
               static_cast<std::uint32_t>(format.width));
    Layout layout{static_cast<std::int32_t>(width),
                  static_cast<std::int32_t>(std::min<std::uint64_t>(tileHeight, 32767)),
                  static_cast<std::int32_t>(std::min(columns, count)),
                  static_cast<std::int32_t>((count + columns - 1) / columns)};
    const std::uint64_t maxSide = format.WrittenBits() == 8 ? kMaxToolkitWidth : kMaxImageSide;
    if (tileHeight > 32767 || layout.CanvasWidth() > maxSide || layout.CanvasHeight() > 32767 ||
        std::uint64_t{Image::RowLengthFor(
            static_cast<std::int32_t>(std::min<std::uint64_t>(layout.CanvasWidth(), kMaxImageSide)),
            format.WrittenBits())} *
                layout.CanvasHeight() >
            kMaxImageBytes)
        Fail("a sheet of " + std::to_string(count) + " frames " + std::to_string(width) +
             " pixels wide, " + std::to_string(layout.columns) + " to a row, would be " +
             std::to_string(layout.CanvasWidth()) + "x" + std::to_string(layout.CanvasHeight()) +
             " pixels: more than the " + std::to_string(maxSide) + " pixels across" +
             (format.WrittenBits() == 8 ? " of the toolkit's 8-bit rows" : "") +
             " or the 32767 down a sheet may have; choose fewer frames or columns, or --width");
    if (format.WrittenBits() == 8 && format.width > kMaxToolkitWidth)
        Fail(where + ": its frames are " + std::to_string(format.width) +
             " pixels wide; the toolkit scales 8-bit frames up to " +
             std::to_string(kMaxToolkitWidth));

    FrameDecoder decoder(format);
    Sheet sheet(layout, format);
    Bytes data;
    std::uint32_t frame = 0, shown = 0;
    for (std::size_t n = 0; n < chunks.size() && shown < count; ++n) {
        avi.ReadChunk(stream.number, static_cast<std::int32_t>(n), chunks[n], &data);
        if (chunks[n].kind == kKindPaletteChange) {
            decoder.ApplyPaletteChange(data);
            continue;
        }
        decoder.Decode(data, where + ": frame " + std::to_string(frame));
        while (shown < count && numbers[shown] == frame)
            sheet.Put(shown++, decoder.Picture());
        ++frame;
    }
    WriteBmpFile(out, sheet.Finish(numbers));
    Report("wrote %s: %u of %u frames, %u to a row, %ux%u each, %llux%llu %u-bit\n", out.c_str(),
           count, total, static_cast<unsigned>(layout.columns), width,
           static_cast<unsigned>(layout.tileHeight),
           static_cast<unsigned long long>(layout.CanvasWidth()),
           static_cast<unsigned long long>(layout.CanvasHeight()), format.WrittenBits());
    return 0;
}

} // namespace

constexpr OptionSpec kSheetOptions[] = {
    {"columns", 0, "C", "4", "frames to a row"},
    {"count", 0, "N", "12", "frames on the sheet, spread evenly over the movie"},
    {"width", 0, "W", "160", "the width of each frame on the sheet, in pixels"},
    {"stream", 0, "S", "the first video stream", "the video stream to show, numbered from 0"},
};

constinit const Command kSheetCommand{
    "sheet",
    "IN.avi OUT.bmp [--columns C] [--count N] [--width W] [--stream S]",
    "a contact sheet: N frames (12) spread over the movie, C to a row (4), W pixels wide (160), "
    "numbered, as one BMP",
    kSheetOptions,
    2,
    2,
    kQuietOption | kNoOverwriteOption,
    RunSheet};

} // namespace zebavi::tool
