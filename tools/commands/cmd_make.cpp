// The make command; its usage and summary are in kMakeCommand at the end.
//
// Every frame must have the first frame's size and depth class (8-bit or
// 24-bit). The first 8-bit frame's colour table becomes the stream's; a later
// frame with another table has its pixels brought onto that palette with the
// toolkit (nearest colour per table entry, DibMapToPalette). 24-bit frames are
// written as they are.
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

int RunMake(const std::vector<std::string>& args) {
    const Arguments a(args, {{"fps", true}, {"audio", true}, {"interleave", false}}, 2,
                      static_cast<std::size_t>(-1));
    const std::string& out = a.Positional()[0];
    const std::vector<std::string> frames(a.Positional().begin() + 1, a.Positional().end());
    const FrameRate rate = ParseFrameRate(a.Value("fps", "25"));
    const bool interleave = a.Has("interleave");
    if (frames.size() > 0x7FFFFFFF) Fail("too many frames");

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

    AtomicOutput output(out);
    MovieWriter writer(output, rate, video, withAudio ? &audio : nullptr, interleave);
    Progress progress("make", frames.size());
    std::uint32_t remapped = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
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

    std::printf("wrote %s: %zu frames, %dx%d %u-bit, %u/%u frames/s", out.c_str(), frames.size(),
                video.width, video.height, video.bitCount, rate.rate, rate.scale);
    if (withAudio)
        std::printf(", audio %u Hz %u-bit %u channels", audio.fields.nSamplesPerSec,
                    audio.fields.wBitsPerSample, audio.fields.nChannels);
    if (interleave) std::printf(", interleaved");
    if (remapped != 0) std::printf(", %u frames brought onto the first frame's palette", remapped);
    std::printf("\n");
    return 0;
}

} // namespace

constinit const Command kMakeCommand{
    "make", "OUT.avi FRAME.bmp... [--fps R] [--audio IN.wav] [--interleave]",
    "build an AVI file from BMP frames and an optional PCM WAV file", RunMake};

} // namespace zebavi::tool
