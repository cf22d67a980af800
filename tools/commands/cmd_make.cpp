// The make command; its usage and summary are in kMakeCommand at the end.
//
// Every frame must have the first frame's size and depth class (8-bit or
// 24-bit). The first 8-bit frame's colour table becomes the stream's; a later
// frame with another table has its pixels brought onto that palette with the
// toolkit (nearest colour per table entry, DibMapToPalette). 24-bit frames are
// written as they are. With --codec rle8, frames of 8 bits or fewer are
// stored as BI_RLE8: a key frame first and every --key-interval frames
// (default 30), delta frames against the frame before otherwise; a delta
// larger than its key frame is stored as the key frame.
#include <cstdio>

#include "commands/command_table.h"
#include "formats/bmp_file.h"
#include "formats/packed_dib.h"
#include "movies/movie_writer.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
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

int RunMake(const Arguments& a) {
    const std::string& out = a.Positional()[0];
    const std::vector<std::string> frames(a.Positional().begin() + 1, a.Positional().end());
    const FrameRate rate = ParseFrameRate(a.Value("fps", "25"));
    const bool interleave = a.Has("interleave");
    const std::string codec = a.Value("codec", "raw");
    if (codec != "raw" && codec != "rle8")
        throw UsageError("--codec is raw or rle8, not '" + codec + "'");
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

    Image first = ReadBmpFile(frames[0]);
    VideoTrack video;
    video.width = first.width;
    video.height = first.height;
    video.bitCount = first.bitCount;
    video.colors = first.colors;
    video.frameCount = static_cast<std::uint32_t>(frames.size());
    if (codec == "rle8") {
        if (first.bitCount != 8)
            Fail(frames[0] + ": --codec rle8 takes frames of 8 bits or fewer, this one has " +
                 std::to_string(first.bitCount));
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
        i.colors = first.colors;
        i.rows.assign(4, 0);
        return i;
    }();

    AtomicOutput output(out, OutputNeeds::kNamedFile);
    MovieWriter writer(output, rate, video, withAudio ? &audio : nullptr, interleave);
    Progress progress("make", frames.size());
    std::uint32_t remapped = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // NOLINTNEXTLINE(bugprone-use-after-move): moved on the first pass only
        Image image = i == 0 ? std::move(first) : ReadBmpFile(frames[i]);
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
            MapOntoPalette(&image, palette.Get(), frames[i]);
            ++remapped;
        }
        writer.WriteFrame(image.rows.data());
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
    if (remapped != 0) Report(", %u frames brought onto the first frame's palette", remapped);
    Report("\n");
    return 0;
}

} // namespace

constexpr OptionSpec kMakeOptions[] = {
    {"fps", 0, "R", "25", "the frame rate: a number (29.97) or a ratio (30000/1001)"},
    {"audio", 0, "IN.wav", "no sound", "a PCM WAV file whose sound goes with the frames"},
    {"interleave", 0, nullptr, "a frame and its sound in chunks of their own",
     "write each frame and its sound as one record"},
    {"codec", 0, "raw|rle8", "raw",
     "store frames as they are, or 8-bit frames run-length encoded (BI_RLE8)"},
    {"key-interval", 0, "N", "30", "with --codec rle8: a key frame every N frames"},
};

constinit const Command kMakeCommand{
    "make",
    "OUT.avi FRAME.bmp... [--fps R] [--audio IN.wav] [--interleave] [--codec raw|rle8] "
    "[--key-interval N]",
    "build an AVI file from BMP frames (stored as they are, or 8-bit ones run-length encoded) "
    "and an optional PCM WAV file",
    kMakeOptions,
    2,
    static_cast<std::size_t>(-1),
    kQuietOption | kNoOverwriteOption,
    RunMake};

} // namespace zebavi::tool
