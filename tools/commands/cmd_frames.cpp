// The frames command; its usage and summary are in kFramesCommand at the end.
//
// Writes frames A .. A+B-1 of a video stream as DIR/frame_NNNNNN.bmp, or
// DIR/frame_NNNNNN.jpg for MJPEG. The formats read are those of
// formats/video_format.h: 8-bit frames (palette, grey, run-length) become
// 8-bit BMP files with the colour table of the moment, the others 24-bit
// ones. Frames are counted over the stream's data chunks other than palette
// changes ("xxpc"), which change the colour table for the frames after them;
// every frame before A is decoded too, as run-length delta frames and empty
// chunks (dropped frames) build on the picture before them.
#include <algorithm>
#include <cstdio>

#include "commands/command_table.h"
#include "formats/avi_formats.h"
#include "formats/bmp_file.h"
#include "formats/frame_decoder.h"
#include "formats/video_format.h"
#include "movies/avi_reader.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
#include "support/output_folder.h"
#include "support/progress.h"
#include "support/report.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

std::string FrameName(const std::string& dir, std::uint32_t frame, bool jpeg) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06u.%s", frame, jpeg ? "jpg" : "bmp");
    return dir + name;
}

int RunFrames(const Arguments& a) {
    const std::string& path = a.Positional()[0];
    const std::string& dir = a.Positional()[1];
    const std::uint32_t first = a.Number("first", 0, 0x7FFFFFFF);
    const std::uint32_t count = a.Number("count", 0x7FFFFFFF, 0x7FFFFFFF);
    if (count == 0) throw UsageError("--count must be at least 1");
    if (dir == "-") throw UsageError("frames writes files into a folder, not to standard output");

    const AviReader avi(path);
    const StreamDescription& stream =
        avi.StreamOfType(MakeFourCC("vids"), a.Has("stream"), a.Number("stream", 0, 99));
    const std::string where = path + ": stream " + std::to_string(stream.number);
    const VideoFormat format = DescribeVideoFormat(stream.format, where);
    const bool jpeg = format.coding == FrameCoding::kJpeg;

    const std::vector<ChunkInfo> chunks = avi.Chunks(stream.number);
    const VideoChunkTotals totals = SumVideoChunks(chunks);
    const std::uint32_t frameTotal = totals.frames;
    if (first >= frameTotal)
        Fail(where + " has " + std::to_string(frameTotal) + " frames; there is no frame " +
             std::to_string(first));
    // Before the picture is made: its size is the format's, not the file's.
    CheckFrameFitsChunks(format, totals.largest, totals.bytes, where);
    FrameDecoder decoder(format);
    const std::uint32_t last = first + std::min(count, frameTotal - first); // one past
    EnsureFolder(dir);

    Progress progress("frames", last - first);
    Bytes data;
    std::uint32_t frame = 0;
    for (std::size_t n = 0; n < chunks.size() && frame < last; ++n) {
        const ChunkInfo& chunk = chunks[n];
        const bool isPaletteChange = chunk.kind == kKindPaletteChange;
        const bool wanted = !isPaletteChange && frame >= first;
        // JPEG frames before the first are not needed; every other chunk is.
        if (isPaletteChange || wanted || !jpeg)
            avi.ReadChunk(stream.number, static_cast<std::int32_t>(n), chunk, &data);
        if (isPaletteChange) {
            decoder.ApplyPaletteChange(data);
            continue;
        }
        decoder.Decode(data, where + ": frame " + std::to_string(frame));
        if (wanted) {
            const std::string name = FrameName(dir, frame, jpeg);
            if (jpeg) {
                AtomicOutput output(name, OutputNeeds::kStream);
                output.Write(data.data(), data.size());
                output.Commit();
            } else {
                WriteBmpFile(name, decoder.Picture());
            }
            progress.Update(frame + 1 - first);
        }
        ++frame;
    }
    progress.Done();
    Report("wrote %u frames (%u to %u) to %s\n", last - first, first, last - 1, dir.c_str());
    return 0;
}

} // namespace

constexpr OptionSpec kFramesOptions[] = {
    {"stream", 0, "N", "the first video stream", "the video stream to read, numbered from 0"},
    {"first", 0, "A", "0", "the first frame written, numbered from 0"},
    {"count", 0, "B", "every frame from A on", "how many frames to write"},
};

constinit const Command kFramesCommand{
    "frames",
    "FILE DIR [--stream N] [--first A] [--count B]",
    "write the frames of a video stream as BMP files (8, 16, 24, 32-bit, grey, RLE8/RLE4) or "
    "JPEG files (MJPEG)",
    kFramesOptions,
    2,
    2,
    kQuietOption | kNoOverwriteOption,
    RunFrames};

} // namespace zebavi::tool
