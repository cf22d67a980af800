// The sheet command; its usage and summary are in kSheetCommand at the end.
//
// A contact sheet (commands/contact_sheet.h): N frames spread evenly over a
// video stream (the first and the last among them), each scaled to W pixels
// wide keeping the frame's aspect ratio, C to a row, each with its number
// and time code under it, below a header line with the file's name and
// size, the frames' size and the stream's duration. A frame's time is
// (dwStart + frame) x dwScale / dwRate seconds, the duration the stream's
// frames x dwScale / dwRate. Only the chunks the frames shown depend on are
// read and decoded (movies/video_frames.h): each frame shown from the
// nearest frame before it that stands alone (uncompressed, JPEG, a
// run-length key frame; a dropped frame shows the picture before it). The
// formats are those of frames. The sheet is a BMP file, or PNG or JPEG by
// its name's extension.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/command_table.h"
#include "commands/contact_sheet.h"
#include "formats/avi_formats.h"
#include "formats/picture_file.h"
#include "formats/video_format.h"
#include "movies/avi_reader.h"
#include "movies/video_frames.h"
#include "support/arguments.h"
#include "support/file_checks.h"
#include "support/report.h"
#include "support/tool_error.h"
#include "support/tool_system.h"

namespace zebavi::tool {
namespace {

// The stream's clock: a frame's start and the duration in milliseconds;
// none when the rate or scale is 0.
struct StreamClock {
    double start = 0, scale = 0, rate = 0;
    [[nodiscard]] bool Known() const { return scale > 0 && rate > 0; }
    [[nodiscard]] std::uint64_t Milliseconds(double frames) const {
        return static_cast<std::uint64_t>(std::llround(frames * scale * 1000 / rate));
    }
};

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of(kFolderSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
    SheetLayout layout{static_cast<std::int32_t>(width),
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

    // Each frame shown decoded from the nearest key frame before it.
    VideoFrames frames(avi, stream.number, chunks, format, where);
    frames.CheckSizes(numbers.back());
    ContactSheet sheet(layout, format);
    for (std::uint32_t k = 0; k < count; ++k)
        sheet.Put(k, frames.Picture(numbers[k]));

    const AVIStreamHeader& strh = stream.fields;
    const StreamClock clock{static_cast<double>(strh.dwStart), static_cast<double>(strh.dwScale),
                            static_cast<double>(strh.dwRate)};
    const std::uint64_t duration = clock.Known() ? clock.Milliseconds(total) : 0;
    const bool hours = duration >= 3600 * 1000;
    std::vector<FrameLabel> labels;
    labels.reserve(numbers.size());
    for (const std::uint32_t number : numbers)
        labels.push_back({std::to_string(number),
                          clock.Known() ? TimeCode(clock.Milliseconds(clock.start + number), hours)
                                        : std::string()});
    // Standard input ("-") is read from its copy; the header names it as such.
    const SheetHeader header{path == "-" ? "standard input" : BaseName(path),
                             SizeForPeople(avi.FileSize()),
                             std::to_string(format.width) + "x" + std::to_string(format.height),
                             clock.Known() ? TimeCode(duration, hours) : std::string()};
    PictureKind kind = PictureKind::kBmp;
    (void)PictureKindForName(out, &kind); // BMP for any other name
    WritePictureFile(out, sheet.Finish(header, labels), kind);
    Report("wrote %s: %u of %u frames, %u to a row, %ux%u each, %llux%llu %u-bit\n", out.c_str(),
           count, total, static_cast<unsigned>(layout.columns), width,
           static_cast<unsigned>(layout.tileHeight),
           static_cast<unsigned long long>(layout.CanvasWidth()),
           static_cast<unsigned long long>(layout.CanvasHeight()), format.WrittenBits());
    return 0;
}

constexpr OptionSpec kSheetOptions[] = {
    {"columns", 0, "C", "4", "frames to a row"},
    {"count", 0, "N", "12", "frames on the sheet, spread evenly over the movie"},
    {"width", 0, "W", "160", "the width of each frame on the sheet, in pixels"},
    {"stream", 0, "S", "the first video stream", "the video stream to show, numbered from 0"},
};

} // namespace

constinit const Command kSheetCommand{
    "sheet",
    "IN.avi OUT.bmp|OUT.png|OUT.jpg [--columns C] [--count N] [--width W] [--stream S]",
    "a contact sheet: N frames (12) spread over the movie, C to a row (4), W pixels wide (160), "
    "with their numbers and times under a line naming the file, as one BMP, PNG or JPEG file",
    kSheetOptions,
    2,
    2,
    kQuietOption | kNoOverwriteOption,
    RunSheet};

} // namespace zebavi::tool
