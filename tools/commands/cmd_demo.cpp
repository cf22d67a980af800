// The demo command; its usage and summary are in kDemoCommand at the end.
//
// Renders a short animation with the imaging toolkit and a tone, writes them
// interleaved (one record per frame) and prints the file's info. The scene,
// 160 x 120 pixels of 8 bits at 15 frames per second for 3 seconds:
//   - a palette of its own, 256 colours where entry 255 - i is the negative of
//     entry i (so XFER_INVERT shows true negatives); 0 is black, 255 white,
//     the key of the transfer modes;
//   - a backdrop filled black (DibFill), with a sky and a ground made by
//     stretching two 2-pixel-wide gradient strips over them (DibStretchRect);
//   - a bouncing ball copied with XFER_TRANSPARENT, its ghost with
//     XFER_SILHOUETTE, a block sliding with XFER_XOR, a second ball with
//     XFER_INVERT, a checkered banner with XFER_CHECKER, and a ball that
//     grows and shrinks through DibStretchRect;
//   - a mono 16-bit tone at 22050 Hz stepping through A, C sharp and E.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/command_table.h"
#include "commands/info_report.h"
#include "formats/packed_dib.h"
#include "movies/movie_writer.h"
#include "support/arguments.h"
#include "support/atomic_output.h"
#include "support/progress.h"
#include "support/run_settings.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

constexpr std::int16_t kWidth = 160;
constexpr std::int16_t kHeight = 120;
constexpr std::int16_t kHorizon = 80;
constexpr std::uint32_t kFrames = 45;
constexpr FrameRate kRate{15, 1};
constexpr std::uint32_t kSampleRate = 22050;
constexpr std::int16_t kSprite = 16;

// Colour-table entry i (blue, green, red, 0) of the demo's palette.
Bytes DemoColors() {
    Bytes colors(1024, 0);
    auto set = [&](unsigned i, unsigned r, unsigned g, unsigned b) {
        colors[4 * i + 0] = static_cast<std::uint8_t>(b);
        colors[4 * i + 1] = static_cast<std::uint8_t>(g);
        colors[4 * i + 2] = static_cast<std::uint8_t>(r);
        colors[4 * (255 - i) + 0] = static_cast<std::uint8_t>(255 - b);
        colors[4 * (255 - i) + 1] = static_cast<std::uint8_t>(255 - g);
        colors[4 * (255 - i) + 2] = static_cast<std::uint8_t>(255 - r);
    };
    set(0, 0, 0, 0);
    for (unsigned i = 1; i < 64; ++i) // sky: deep to light blue
        set(i, i, 40 + 2 * i, 128 + 2 * i);
    for (unsigned j = 0; j < 32; ++j) // ground: dark to light green
        set(64 + j, 10 + 2 * j, 80 + 4 * j, 10 + j);
    for (unsigned j = 0; j < 32; ++j) // ball: dark red to orange
        set(96 + j, 128 + 4 * j, 32 + 3 * j, 16 + j);
    return colors;
}

HGLOBAL NewCanvas(const Bytes& colors) {
    Image blank;
    blank.width = kWidth;
    blank.height = kHeight;
    blank.bitCount = 8;
    blank.colors = colors;
    blank.rows.assign(std::size_t{blank.RowLength()} * kHeight, 0);
    return PackImage(blank);
}

// A new toolkit bitmap with the palette's colours, filled with white (the key).
HGLOBAL NewSprite(std::uint16_t width, std::uint16_t height, HPALETTE palette) {
    const HGLOBAL dib = DibCreate(width, height);
    if (dib == 0) Fail("out of memory for a sprite");
    DibSetColorTable(dib, palette);
    DibFill(dib, palette, 1);
    return dib;
}

// A vertical gradient strip 2 pixels wide, from one colour to another.
HGLOBAL NewGradient(std::uint16_t height, COLORREF top, COLORREF bottom, HPALETTE palette) {
    const HGLOBAL dib = NewSprite(2, height, palette);
    for (std::int16_t y = 0; y < static_cast<std::int16_t>(height); ++y) {
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
        auto mix = [t](unsigned a, unsigned b) {
            return static_cast<std::uint8_t>(std::lround(a + (static_cast<double>(b) - a) * t));
        };
        const COLORREF color =
            RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                mix(GetBValue(top), GetBValue(bottom)));
        DibSetPixelColor(dib, 0, y, palette, color);
        DibSetPixelColor(dib, 1, y, palette, color);
    }
    return dib;
}

// A shaded ball on a white (key) square.
HGLOBAL NewBall(HPALETTE palette) {
    const HGLOBAL dib = NewSprite(kSprite, kSprite, palette);
    for (std::int16_t y = 0; y < kSprite; ++y) {
        for (std::int16_t x = 0; x < kSprite; ++x) {
            const double dx = x - 7.5, dy = y - 7.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > 7.5) continue;
            // Lighter towards the upper left.
            const double light = 1.0 - std::sqrt((dx + 3) * (dx + 3) + (dy + 3) * (dy + 3)) / 14.0;
            const auto j = static_cast<unsigned>(std::lround(31 * (light < 0 ? 0 : light)));
            DibSetPixelColor(dib, x, y, palette, RGB(128 + 4 * j, 32 + 3 * j, 16 + j));
        }
    }
    return dib;
}

// A solid block of one colour.
HGLOBAL NewBlock(std::uint16_t width, std::uint16_t height, COLORREF color, HPALETTE palette) {
    const HGLOBAL dib = NewSprite(width, height, palette);
    for (std::int16_t y = 0; y < static_cast<std::int16_t>(height); ++y)
        for (std::int16_t x = 0; x < static_cast<std::int16_t>(width); ++x)
            DibSetPixelColor(dib, x, y, palette, color);
    return dib;
}

std::int16_t I16(double value) {
    return static_cast<std::int16_t>(std::lround(value));
}

WavAudio Tone(std::uint32_t frames) {
    WavAudio audio;
    audio.fields.wFormatTag = WAVE_FORMAT_PCM;
    audio.fields.nChannels = 1;
    audio.fields.nSamplesPerSec = kSampleRate;
    audio.fields.nBlockAlign = 2;
    audio.fields.nAvgBytesPerSec = kSampleRate * 2;
    audio.fields.wBitsPerSample = 16;
    audio.fields.isPcm = true;
    const std::uint64_t samples = std::uint64_t{frames} * kSampleRate * kRate.scale / kRate.rate;
    const double notes[] = {440.0, 554.37, 659.26};
    constexpr double kPi = 3.14159265358979323846;
    audio.samples.resize(samples * 2);
    double phase = 0;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const double frequency = notes[(i / kSampleRate) % 3];
        phase += 2 * kPi * frequency / kSampleRate;
        // A short fade at each note's start and end avoids clicks.
        const std::uint64_t inNote = i % kSampleRate;
        const double fade = std::min(1.0, std::min(inNote, kSampleRate - inNote) / 400.0);
        const auto value = static_cast<std::int16_t>(std::lround(6000 * fade * std::sin(phase)));
        PutLE16(&audio.samples[2 * i], static_cast<std::uint16_t>(value));
    }
    return audio;
}

int RunDemo(const Arguments& a) {
    const std::string out = a.Positional().empty() ? "demo.avi" : a.Positional()[0];

    const Bytes colors = DemoColors();
    const OwnedPalette palette(PaletteFromColors(colors));
    const HPALETTE pal = palette.Get();

    // The backdrop: black, then the two gradients stretched over sky and ground.
    const OwnedDib backdrop(NewCanvas(colors));
    DibFill(backdrop.Get(), pal, 0);
    const OwnedDib sky(NewGradient(16, RGB(1, 42, 130), RGB(63, 166, 254), pal));
    const OwnedDib ground(NewGradient(8, RGB(72, 204, 41), RGB(10, 80, 10), pal));
    DibStretchRect(backdrop.Get(), 0, 0, kWidth, kHorizon, sky.Get(), 0, 0, 2, 16, pal, XFER_COPY);
    DibStretchRect(backdrop.Get(), 0, kHorizon, kWidth, kHeight - kHorizon, ground.Get(), 0, 0, 2,
                   8, pal, XFER_COPY);

    const OwnedDib ball(NewBall(pal));
    const OwnedDib block(NewBlock(24, 12, RGB(90, 120, 30), pal));
    const OwnedDib banner(NewBlock(kWidth, 8, RGB(228, 125, 47), pal));
    const OwnedDib canvas(NewCanvas(colors));

    VideoTrack video;
    video.width = kWidth;
    video.height = kHeight;
    video.bitCount = 8;
    video.colors = colors;
    video.frameCount = kFrames;
    const WavAudio tone = Tone(kFrames);

    AtomicOutput output(out, OutputNeeds::kCreatedByName);
    {
        MovieWriter writer(output, kRate, video, &tone, true);
        Progress progress("demo", kFrames);
        Image frame;
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            const double t = static_cast<double>(f) / kFrames;
            const HGLOBAL c = canvas.Get();
            DibCopyRect(c, 0, 0, kWidth, kHeight, backdrop.Get(), 0, 0, 0, pal, XFER_COPY);
            // The checkered banner across the top.
            DibCopyRect(c, 0, 4, kWidth, 8, banner.Get(), 0, 0, 0, pal, XFER_CHECKER);
            // The ball bounces left to right; its ghost trails it.
            const double bx = -kSprite + t * (kWidth + kSprite);
            const double by = kHorizon - kSprite - 50 * std::fabs(std::sin(t * 3 * 3.14159265));
            DibCopyRect(c, I16(bx - 12), I16(by + 6), kSprite, kSprite, ball.Get(), 0, 0, 0, pal,
                        XFER_SILHOUETTE);
            DibCopyRect(c, I16(bx), I16(by), kSprite, kSprite, ball.Get(), 0, 0, 0, pal,
                        XFER_TRANSPARENT);
            // A block slides right to left over the ground, XORed in.
            DibCopyRect(c, I16(kWidth - t * (kWidth + 24)), 96, 24, 12, block.Get(), 0, 0, 0, pal,
                        XFER_XOR);
            // A negative ball floats in the sky.
            DibCopyRect(c, I16(120 + 10 * std::sin(t * 6.2832)), 24, kSprite, kSprite, ball.Get(),
                        0, 0, 0, pal, XFER_INVERT);
            // A ball that grows and shrinks, scaled from the 16 x 16 sprite.
            const auto size = I16(10 + 30 * std::fabs(std::sin(t * 2 * 3.14159265)));
            DibStretchRect(c, I16(40 - size / 2.0), I16(50 - size / 2.0), size, size, ball.Get(), 0,
                           0, kSprite, kSprite, pal, XFER_TRANSPARENT);
            UnpackPixels(c, false, &frame);
            writer.WriteFrame(frame.rows.data());
            progress.Update(f + 1);
        }
        progress.Done();
        writer.Finish();
    }
    output.Commit();
    if (!Settings().quiet) (void)PrintInfo({out}, false, stdout);
    return 0;
}

} // namespace

constinit const Command kDemoCommand{
    "demo",
    "[OUT.avi]",
    "render a short animation with a tone into an AVI file and show it",
    {},
    0,
    1,
    kQuietOption | kNoOverwriteOption,
    RunDemo};

} // namespace zebavi::tool
