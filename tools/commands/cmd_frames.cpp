// The frames command; its usage and summary are in kFramesCommand at the end.
//
// Writes frames A .. A+B-1 of a video stream as picture files named as
// commands/frame_names.h says: DIR/frame_NNNNNN.bmp (.jpg for MJPEG), or by
// a pattern such as 'out/%06d.png', as BMP, PNG or JPEG files. The formats
// read are those of formats/video_format.h: 8-bit frames (palette, grey,
// run-length) become 8-bit BMP files with the colour table of the moment,
// the others 24-bit ones; PNG files hold the same colours. MJPEG frames are
// written as the JPEG pictures they are (with the standard Huffman tables
// when a frame leaves them out, formats/jpeg_tables.h), or decoded for BMP
// and PNG. Frames are counted over the stream's data chunks other than
// palette changes ("xxpc"), which change the colour table for the frames
// after them; every frame before A is decoded too, as run-length delta
// frames build on the picture before them, but for JPEG frames, which stand
// alone. An empty chunk (a dropped frame) repeats the frame before it: the
// picture stays, and a JPEG frame's file is the last picture's again (a
// black picture before the first one).
#include <algorithm>
#include <cstdio>
#include <memory>

#include "commands/command_table.h"
#include "commands/frame_names.h"
#include "formats/avi_formats.h"
#include "formats/frame_decoder.h"
#include "formats/jpeg_tables.h"
#include "formats/picture_file.h"
#include "formats/png_jpeg.h"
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

// The JPEG file of a black picture of the stream's frame size.
Bytes BlackJpeg(const VideoFormat& format, const std::string& where) {
    // A size within the bounds; the chunks are not decoded.
    CheckFrameFitsChunks(format, kMaxDecodedPixels / 512, 0, where);
    Image black;
    black.width = format.width;
    black.height = format.height;
    black.bitCount = 24;
    black.rows.assign(std::size_t{black.RowLength()} * static_cast<std::size_t>(black.height), 0);
    return EncodeJpeg(black, 90);
}

void WriteBytes(const std::string& name, const Bytes& bytes) {
    AtomicOutput output(name, OutputNeeds::kStream, OutputBuffer::kNone);
    output.Write(bytes.data(), bytes.size());
    output.Commit();
}

int RunFrames(const Arguments& a) {
    const std::string& path = a.Positional()[0];
    const std::string& target = a.Positional()[1];
    if (target == "-")
        throw UsageError("frames writes files into a folder or by a name pattern, not to "
                         "standard output");
    const std::uint32_t first = a.Number("first", 0, 0x7FFFFFFF);
    const std::uint32_t count = a.Number("count", 0x7FFFFFFF, 0x7FFFFFFF);
    if (count == 0) throw UsageError("--count must be at least 1");

    const AviReader avi(path);
    const StreamDescription& stream =
        avi.StreamOfType(MakeFourCC("vids"), a.Has("stream"), a.Number("stream", 0, 99));
    const std::string where = path + ": stream " + std::to_string(stream.number);
    const VideoFormat format = DescribeVideoFormat(stream.format, where);
    const bool jpeg = format.coding == FrameCoding::kJpeg;
    const FrameNames names(target, a.Value("format", ""), jpeg);
    if (names.Kind() == PictureKind::kJpeg && !jpeg)
        throw UsageError(where + " is " + format.name +
                         ": JPEG files are written for MJPEG streams only, as stored (choose "
                         "bmp or png)");
    // MJPEG frames written as JPEG files are not decoded.
    const bool asStored = jpeg && names.Kind() == PictureKind::kJpeg;

    const std::vector<ChunkInfo> chunks = avi.Chunks(stream.number);
    const VideoChunkTotals totals = SumVideoChunks(chunks);
    const std::uint32_t frameTotal = totals.frames;
    if (first >= frameTotal)
        Fail(where + " has " + std::to_string(frameTotal) + " frames; there is no frame " +
             std::to_string(first));
    // Before the picture is made: its size is the format's, not the file's.
    if (!asStored) CheckFrameFitsChunks(format, totals.largest, totals.bytes, where);
    std::unique_ptr<FrameDecoder> decoder;
    if (!asStored) decoder = std::make_unique<FrameDecoder>(format);
    const bool standAlone = jpeg;
    const std::uint32_t last = first + std::min(count, frameTotal - first); // one past
    if (!names.Folder().empty()) EnsureFolder(names.Folder());

    Progress progress("frames", last - first);
    Bytes data;
    // JPEG frames: the last chunk that held a picture, and the one whose
    // picture is in `data` (stored) or the decoder (decoded); -1 for none.
    std::int64_t lastPicture = -1, loaded = -1;
    std::uint32_t frame = 0;
    for (std::size_t n = 0; n < chunks.size() && frame < last; ++n) {
        const ChunkInfo& chunk = chunks[n];
        if (chunk.kind == kKindPaletteChange) {
            avi.ReadChunk(stream.number, static_cast<std::int32_t>(n), chunk, &data);
            if (decoder) decoder->ApplyPaletteChange(data);
            continue;
        }
        const std::string frameWhere = where + ": frame " + std::to_string(frame);
        if (!standAlone) {
            avi.ReadChunk(stream.number, static_cast<std::int32_t>(n), chunk, &data);
            decoder->Decode(data, frameWhere);
        } else if (chunk.length != 0) {
            lastPicture = static_cast<std::int64_t>(n);
        }
        if (frame >= first) {
            if (standAlone && lastPicture != loaded) {
                avi.ReadChunk(stream.number, static_cast<std::int32_t>(lastPicture),
                              chunks[static_cast<std::size_t>(lastPicture)], &data);
                if (decoder) decoder->Decode(data, frameWhere);
                loaded = lastPicture;
            }
            const std::string name = names.Name(frame);
            if (!asStored)
                WritePictureFile(name, decoder->Picture(), names.Kind());
            else if (loaded >= 0)
                WriteBytes(name, WithHuffmanTables(data));
            else // dropped before any picture: a black one of the stream's size
                WriteBytes(name, BlackJpeg(format, where));
            progress.Update(frame + 1 - first);
        }
        ++frame;
    }
    progress.Done();
    Report("wrote %u frames (%u to %u) to %s\n", last - first, first, last - 1, target.c_str());
    return 0;
}

constexpr OptionSpec kFramesOptions[] = {
    {"format", 0, "KIND", "bmp (jpg for MJPEG), or the pattern's extension",
     "the picture files: bmp, png or jpg (jpg for MJPEG streams only, as stored)"},
    {"stream", 0, "N", "the first video stream", "the video stream to read, numbered from 0"},
    {"first", 0, "A", "0", "the first frame written, numbered from 0"},
    {"count", 0, "B", "every frame from A on", "how many frames to write"},
};

} // namespace

constinit const Command kFramesCommand{
    "frames",
    "FILE DIR|PATTERN [--format bmp|png|jpg] [--stream N] [--first A] [--count B]",
    "write the frames of a video stream as BMP or PNG files (8, 16, 24, 32-bit, grey, RLE8/RLE4, "
    "MJPEG decoded) or as the JPEG files they are (MJPEG), into DIR or by a name pattern "
    "('out/%06d.png')",
    kFramesOptions,
    2,
    2,
    kQuietOption | kNoOverwriteOption,
    RunFrames};

} // namespace zebavi::tool
