// The frames command; its usage and summary are in kFramesCommand at the end.
//
// Writes frames A .. A+B-1 of a video stream as DIR/frame_NNNNNN.bmp
// (uncompressed 8-bit or 24-bit frames) or DIR/frame_NNNNNN.jpg (MJPEG).
// Frames are counted over the stream's data chunks other than palette
// changes ("xxpc"), which update the colour table for the frames after them:
//
//   AVIPALCHANGE  offset  size
//     bFirstEntry      0     1   first colour-table entry replaced
//     bNumEntries      1     1   entries replaced (0 means 256)
//     wFlags           2     2
//     peNew[]          4   4 n   PALETTEENTRY: red, green, blue, flags
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/command_table.h"
#include "formats/bitmap_info.h"
#include "formats/bmp_file.h"
#include "movies/avi_reader.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
#include "support/output_folder.h"
#include "support/progress.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

enum class FrameKind { kUncompressed, kJpeg };

bool IsMjpeg(std::uint32_t compression) {
    return compression == MakeFourCC("MJPG") || compression == MakeFourCC("mjpg");
}

// Applies one palette change to an image's 256-entry colour table; entries
// the chunk does not hold are left as they were.
void ApplyPaletteChange(const Bytes& change, Bytes* colors) {
    if (change.size() < 4) return;
    const unsigned first = change[0];
    unsigned count = change[1] == 0 ? 256 : change[1];
    count = std::min<unsigned>(count, 256 - first);
    count = std::min<unsigned>(count, static_cast<unsigned>((change.size() - 4) / 4));
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* entry = &change[4 + 4 * i];
        std::uint8_t* quad = &(*colors)[4 * (first + i)];
        quad[0] = entry[2]; // blue
        quad[1] = entry[1]; // green
        quad[2] = entry[0]; // red
        quad[3] = 0;
    }
}

std::string FrameName(const std::string& dir, std::uint32_t frame, FrameKind kind) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06u.%s", frame,
                  kind == FrameKind::kJpeg ? "jpg" : "bmp");
    return dir + name;
}

int RunFrames(const std::vector<std::string>& args) {
    const Arguments a(args, {{"stream", true}, {"first", true}, {"count", true}}, 2, 2);
    const std::string& path = a.Positional()[0];
    const std::string& dir = a.Positional()[1];
    const std::uint32_t first = a.Number("first", 0, 0x7FFFFFFF);
    const std::uint32_t count = a.Number("count", 0x7FFFFFFF, 0x7FFFFFFF);
    if (count == 0) throw UsageError("--count must be at least 1");

    const AviReader avi(path);
    const StreamDescription& stream =
        avi.StreamOfType(MakeFourCC("vids"), a.Has("stream"), a.Number("stream", 0, 99));
    const std::string where = path + ": stream " + std::to_string(stream.number);
    BITMAPINFOHEADER format{};
    if (!DecodeBitmapInfoHeader(stream.format.data(), stream.format.size(), &format))
        Fail(where + " has no BITMAPINFOHEADER");

    FrameKind kind = FrameKind::kUncompressed;
    Image image;
    if (IsMjpeg(format.biCompression)) {
        kind = FrameKind::kJpeg;
    } else if (format.biCompression != 0) {
        Fail(where + " is compressed as '" + FourCCText(format.biCompression) +
             "' (uncompressed and MJPEG frames are written)");
    } else if (format.biBitCount != 8 && format.biBitCount != 24) {
        Fail(where + " has " + std::to_string(format.biBitCount) +
             "-bit frames (8-bit and 24-bit frames are written)");
    } else {
        if (format.biWidth <= 0 || format.biWidth > 32767 || format.biHeight == 0 ||
            format.biHeight > 32767 || format.biHeight < -32767)
            Fail(where + " has an impossible frame size");
        image.width = format.biWidth;
        image.height = format.biHeight < 0 ? -format.biHeight : format.biHeight;
        image.bitCount = format.biBitCount;
        image.rows.assign(std::size_t{image.RowLength()} * static_cast<std::size_t>(image.height),
                          0);
        if (image.bitCount == 8) {
            // The stream's colour table follows the header inside strf.
            image.colors.assign(1024, 0);
            const std::size_t tableStart =
                std::min<std::size_t>(format.biSize, stream.format.size());
            const std::size_t entries =
                std::min<std::size_t>({std::size_t{BitmapColorCount(format)}, 256,
                                       (stream.format.size() - tableStart) / 4});
            std::memcpy(image.colors.data(), stream.format.data() + tableStart, entries * 4);
            for (std::size_t i = 0; i < 256; ++i)
                image.colors[4 * i + 3] = 0;
        }
    }

    const std::vector<ChunkInfo> chunks = avi.Chunks(stream.number);
    const auto frameTotal = static_cast<std::uint32_t>(
        std::count_if(chunks.begin(), chunks.end(),
                      [](const ChunkInfo& c) { return c.kind != kKindPaletteChange; }));
    if (first >= frameTotal)
        Fail(where + " has " + std::to_string(frameTotal) + " frames; there is no frame " +
             std::to_string(first));
    const std::uint32_t last = first + std::min(count, frameTotal - first); // one past
    EnsureFolder(dir);

    Progress progress("frames", last - first);
    const std::size_t frameBytes = image.rows.size();
    Bytes data;
    std::uint32_t frame = 0;
    for (std::size_t n = 0; n < chunks.size() && frame < last; ++n) {
        const ChunkInfo& chunk = chunks[n];
        const bool isPaletteChange = chunk.kind == kKindPaletteChange;
        // Frames before the first are read only for their palette changes;
        // uncompressed frames are read so that an empty chunk can repeat one.
        const bool wanted = !isPaletteChange && frame >= first;
        if (isPaletteChange || wanted || kind == FrameKind::kUncompressed)
            avi.ReadChunk(stream.number, static_cast<std::int32_t>(n), chunk, &data);
        if (isPaletteChange) {
            if (image.bitCount == 8) ApplyPaletteChange(data, &image.colors);
            continue;
        }
        if (kind == FrameKind::kUncompressed && !data.empty()) {
            // An empty chunk is a dropped frame: the previous picture stays.
            if (data.size() < frameBytes)
                Fail(where + ": frame " + std::to_string(frame) + " holds " +
                     std::to_string(data.size()) + " bytes, not " + std::to_string(frameBytes));
            const std::uint32_t row = image.RowLength();
            if (format.biHeight > 0) {
                std::memcpy(image.rows.data(), data.data(), frameBytes);
            } else { // top-down rows: the first stored row is the top of the image
                for (std::int32_t y = 0; y < image.height; ++y)
                    std::memcpy(image.Row(y),
                                data.data() + std::size_t{row} * static_cast<std::size_t>(y), row);
            }
        }
        if (wanted) {
            const std::string name = FrameName(dir, frame, kind);
            if (kind == FrameKind::kJpeg) {
                AtomicOutput output(name);
                output.Write(data.data(), data.size());
                output.Commit();
            } else {
                WriteBmpFile(name, image);
            }
            progress.Update(frame + 1 - first);
        }
        ++frame;
    }
    progress.Done();
    std::printf("wrote %u frames (%u to %u) to %s\n", last - first, first, last - 1, dir.c_str());
    return 0;
}

} // namespace

constinit const Command kFramesCommand{"frames", "FILE DIR [--stream N] [--first A] [--count B]",
                                       "write the frames of a video stream as BMP (or JPEG) files",
                                       RunFrames};

} // namespace zebavi::tool
