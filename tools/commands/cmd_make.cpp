// The make command; its usage and summary are in kMakeCommand at the end.
//
// Frames are BMP, PNG or JPEG files (formats/picture_file.h). Every frame
// must have the first frame's size and depth class (8-bit or 24-bit: PNG
// and JPEG pictures are 24-bit). The first 8-bit frame's colour table becomes the stream's; a later
// frame with another table has its pixels brought onto that palette with the
// toolkit (nearest colour per table entry, DibMapToPalette). 24-bit frames are
// written as they are. With --codec rle8, frames of 8 bits or fewer are
// stored as BI_RLE8: a key frame first and every --key-interval frames
// (default 30), delta frames against the frame before otherwise; a delta
// larger than its key frame is stored as the key frame. JPEG frames make an
// MJPEG stream (--codec mjpeg, the default when the first frame is a JPEG
// file): each picture is stored as it is, undecoded, and must be the first
// one's size; with --codec raw they are decoded instead.
#include <algorithm>
#include <cstdio>

#include "commands/command_table.h"
#include "formats/bmp_file.h"
#include "formats/packed_dib.h"
#include "formats/picture_file.h"
#include "formats/picture_reader.h"
#include "formats/png_jpeg.h"
#include "movies/movie_writer.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
#include "support/byte_source.h"
#include "support/file_checks.h"
#include "support/frame_rate.h"
#include "support/progress.h"
#include "support/report.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

std::string Size(const Image& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
           std::to_string(image.bitCount) + "-bit";
}

// Rewrites the image's pixels as indices into the palette.
void MapOntoPalette(Image* image, HPALETTE palette, const std::string& name) {
    const OwnedDib dib(PackImage(*image));
    if (DibMapToPalette(dib.Get(), palette) != 1)
        Fail(name + ": its colours could not be brought onto the first frame's palette");
    UnpackPixels(dib.Get(), false, image);
}

// An MJPEG track of the frames, the first given: its size is the first
// picture's, and its largest chunk the largest file's, known before the
// headers are written.
VideoTrack MjpegTrack(const std::vector<std::string>& frames, const Bytes& first) {
    VideoTrack video;
    if (!PictureSize(first, &video.width, &video.height))
        Fail(frames[0] + ": its JPEG header cannot be read");
    video.bitCount = 24;
    video.codec = VideoCodec::kMjpeg;
    std::uint64_t largest = first.size();
    for (std::size_t i = 1; i < frames.size(); ++i)
        largest = std::max(largest, FileSource(frames[i]).Size());
    // A larger file is refused when it is read (ReadPictureBytes).
    video.largestCoded = static_cast<std::uint32_t>(std::min(largest, kMaxBmpFileSize));
    return video;
}

// The next MJPEG frame: a JPEG picture of the track's size.
void CheckMjpegFrame(const Bytes& picture, PictureKind kind, const std::string& name,
                     const VideoTrack& video) {
    if (kind != PictureKind::kJpeg)
        Fail(name + ": a " + PictureKindName(kind) +
             " file; the frames of an MJPEG movie are JPEG files (--codec raw decodes JPEG "
             "frames with the others)");
    std::int32_t width = 0, height = 0;
    if (!PictureSize(picture, &width, &height)) Fail(name + ": its JPEG header cannot be read");
    if (width != video.width || height != video.height)
        Fail(name + ": the frame is " + std::to_string(width) + "x" + std::to_string(height) +
             ", the first frame is " + std::to_string(video.width) + "x" +
             std::to_string(video.height));
}

int RunMake(const Arguments& a) {
    const std::string& out = a.Positional()[0];
    const std::vector<std::string> frames(a.Positional().begin() + 1, a.Positional().end());
    const FrameRate rate = ParseFrameRate(a.Value("fps", "25"));
    const bool interleave = a.Has("interleave");
    std::string codec = a.Value("codec", "");
    if (!codec.empty() && codec != "raw" && codec != "rle8" && codec != "mjpeg")
        throw UsageError("--codec is raw, rle8 or mjpeg, not '" + codec + "'");
    const std::uint32_t keyInterval = a.Number("key-interval", 30, 0x7FFFFFFF);
    if (keyInterval == 0) throw UsageError("--key-interval must be at least 1");
    if (frames.size() > 0x7FFFFFFF)
        Fail(std::to_string(frames.size()) + " frames: an AVI file counts at most 2147483647");

    const bool withAudio = a.Has("audio");
    std::vector<std::string> inputs = frames;
    if (withAudio) inputs.push_back(a.Value("audio", ""));
    RefuseOutputOverInputs(out, inputs);

    WavAudio audio;
    if (withAudio) audio = ReadWavFile(a.Value("audio", ""));

    // Every frame is read through one reader, which keeps its buffers.
    PictureReader reader;
    const Bytes& firstFile = reader.Load(frames[0]);
    const PictureKind firstKind = reader.Kind();
    if (codec.empty()) codec = firstKind == PictureKind::kJpeg ? "mjpeg" : "raw";
    const bool mjpeg = codec == "mjpeg";
    if (mjpeg && firstKind != PictureKind::kJpeg)
        Fail(frames[0] + ": --codec mjpeg stores JPEG frames as they are; this is a " +
             PictureKindName(firstKind) + " file");
    VideoTrack video;
    if (mjpeg) {
        video = MjpegTrack(frames, firstFile);
    } else {
        reader.Decode(frames[0]);
        const Image& first = reader.Picture();
        video.width = first.width;
        video.height = first.height;
        video.bitCount = first.bitCount;
        video.colors = first.colors;
    }
    video.frameCount = static_cast<std::uint32_t>(frames.size());
    if (codec == "rle8") {
        if (video.bitCount != 8)
            Fail(frames[0] + ": --codec rle8 takes frames of 8 bits or fewer, this one has " +
                 std::to_string(video.bitCount));
        video.codec = VideoCodec::kRle8;
        video.keyInterval = keyInterval;
    }
    // The palette later frames are mapped onto: the first frame's colour
    // table, made by the toolkit when a frame first needs it.
    OwnedPalette palette;
    const Image firstColors = [&] {
        Image i;
        i.width = 1;
        i.height = 1;
        i.bitCount = 8;
        i.colors = video.colors;
        i.rows.assign(4, 0);
        return i;
    }();

    AtomicOutput output(out, OutputNeeds::kCreatedByName);
    MovieWriter writer(output, rate, video, withAudio ? &audio : nullptr, interleave);
    Progress progress("make", frames.size());
    std::uint32_t remapped = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (mjpeg) {
            const Bytes& picture = i == 0 ? firstFile : reader.Load(frames[i]);
            CheckMjpegFrame(picture, reader.Kind(), frames[i], video);
            writer.WriteCodedFrame(picture);
            progress.Update(i + 1);
            continue;
        }
        if (i != 0) reader.Read(frames[i]);
        const Image& image = reader.Picture();
        const std::uint8_t* rows = reader.Rows();
        if (image.width != video.width || image.height != video.height ||
            image.bitCount != video.bitCount)
            Fail(frames[i] + ": the frame is " + Size(image) + ", the first frame is " +
                 std::to_string(video.width) + "x" + std::to_string(video.height) + " " +
                 std::to_string(video.bitCount) + "-bit");
        if (image.bitCount == 8 && image.colors != video.colors) {
            if (image.width > kMaxToolkitWidth)
                Fail(frames[i] + ": its colour table is not the first frame's, and bringing it " +
                     "onto that palette takes the toolkit, which takes frames up to " +
                     std::to_string(kMaxToolkitWidth) + " pixels wide");
            if (palette.Get() == 0) {
                const OwnedDib colors(PackImage(firstColors));
                palette.Reset(DibCreatePalette(colors.Get(), 0));
                if (palette.Get() == 0)
                    Fail(frames[0] + ": no palette could be made from its colour table");
            }
            Image& owned = reader.OwnedPicture();
            MapOntoPalette(&owned, palette.Get(), frames[i]);
            rows = owned.rows.data();
            ++remapped;
        }
        writer.WriteFrame(rows);
        progress.Update(i + 1);
    }
    progress.Done();
    writer.Finish();
    output.Commit();

    Report("wrote %s: %zu frames, %dx%d %u-bit, %u/%u frames/s", out.c_str(), frames.size(),
           video.width, video.height, video.bitCount, rate.rate, rate.scale);
    if (withAudio)
        Report(", audio %u Hz %u-bit %u channels", audio.fields.nSamplesPerSec,
               audio.fields.wBitsPerSample, audio.fields.nChannels);
    if (interleave) Report(", interleaved");
    if (video.codec == VideoCodec::kRle8) Report(", RLE8 with %u key frames", writer.KeyFrames());
    if (video.codec == VideoCodec::kMjpeg) Report(", MJPEG");
    if (remapped != 0) Report(", %u frames brought onto the first frame's palette", remapped);
    Report("\n");
    return 0;
}

constexpr OptionSpec kMakeOptions[] = {
    {"fps", 0, "R", "25", "the frame rate: a number (29.97) or a ratio (30000/1001)"},
    {"audio", 0, "IN.wav", "no sound", "a PCM WAV file whose sound goes with the frames"},
    {"interleave", 0, nullptr, "a frame and its sound in chunks of their own",
     "write each frame and its sound as one record"},
    {"codec", 0, "raw|rle8|mjpeg", "mjpeg for JPEG frames, raw otherwise",
     "store frames as they are, 8-bit frames run-length encoded (BI_RLE8), or JPEG frames as "
     "MJPEG; raw decodes JPEG frames"},
    {"key-interval", 0, "N", "30", "with --codec rle8: a key frame every N frames"},
};

} // namespace

constinit const Command kMakeCommand{
    "make",
    "OUT.avi FRAME... [--fps R] [--audio IN.wav] [--interleave] [--codec raw|rle8|mjpeg] "
    "[--key-interval N]",
    "build an AVI file from BMP, PNG or JPEG frames (stored as they are, 8-bit ones run-length "
    "encoded, or JPEG ones as MJPEG) and an optional PCM WAV file",
    kMakeOptions,
    2,
    static_cast<std::size_t>(-1),
    kQuietOption | kNoOverwriteOption,
    RunMake};

} // namespace zebavi::tool
