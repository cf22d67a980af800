// zebavi make OUT.avi FRAME.bmp... [--fps R] [--audio IN.wav] [--interleave]
//
// Every frame must have the first frame's size and depth class (8-bit or
// 24-bit). The first 8-bit frame's colour table becomes the stream's; a later
// frame with another table has its pixels brought onto that palette with the
// toolkit (nearest colour per table entry, DibMapToPalette). 24-bit frames are
// written as they are.
#include <cstdio>

#include "arguments.h"
#include "atomic_output.h"
#include "bmp_file.h"
#include "movie_writer.h"
#include "packed_dib.h"
#include "progress.h"
#include "tool_error.h"

namespace zebavi {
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

} // namespace

int RunMake(const std::vector<std::string>& args) {
    const Arguments a(args, {{"fps", true}, {"audio", true}, {"interleave", false}}, 2,
                      static_cast<std::size_t>(-1));
    const std::string& out = a.Positional()[0];
    const std::vector<std::string> frames(a.Positional().begin() + 1, a.Positional().end());
    const FrameRate rate = ParseFrameRate(a.Value("fps", "25"));
    const bool interleave = a.Has("interleave");
    if (frames.size() > 0x7FFFFFFF) Fail("too many frames");

    WavAudio audio;
    const bool withAudio = a.Has("audio");
    if (withAudio) audio = ReadWavFile(a.Value("audio", ""));

    Image first = ReadBmpFile(frames[0]);
    VideoTrack video;
    video.width = first.width;
    video.height = first.height;
    video.bitCount = first.bitCount;
    video.colors = first.colors;
    video.frameCount = static_cast<std::uint32_t>(frames.size());
    // The palette later frames are mapped onto: the first frame's colour table.
    OwnedPalette palette;
    if (first.bitCount == 8) {
        const OwnedDib firstDib(PackImage(first));
        palette.Reset(DibCreatePalette(firstDib.Get(), 0));
        if (palette.Get() == 0)
            Fail(frames[0] + ": no palette could be made from its colour table");
    }

    AtomicOutput output(out);
    MovieWriter writer(output.TempPath(), rate, video, withAudio ? &audio : nullptr, interleave);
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

} // namespace zebavi
