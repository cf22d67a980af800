// Rectangle transfer and scaled transfer of 8-bit bitmaps against memcpy of
// the same rows and against SDL2's blits on 8-bit surfaces holding the same
// pixels. Sizes: 640 x 480 and 2048 x 2048. scripts/bench-imaging prints the
// ratios (baseline time / toolkit time, above 1 = the toolkit is faster).
//
// The pixels are sprite-like: each row alternates runs of the key (index 255,
// white in the palette) and runs of other indices. Content 0: run lengths 1 to
// 64 for both, about half the pixels being the key; content 1: key runs of 1
// to 512 and opaque runs of 1 to 32, about nine pixels in ten being the key,
// which favours a run-length blit.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/toolkit.h"

using namespace zebavi;

namespace {

// The transparent index of the sprites. Opaque pixels are drawn as random() % 255, which gives 0
// to 254, so this value occurs only inside key runs.
constexpr std::uint8_t kKey = 255;

// Builds width * height indices with no row padding, row by row. The generator is reseeded with
// the same constant on each call, so equal arguments give equal pixels; this is what lets the
// toolkit and SDL benchmarks work on identical content without sharing a buffer.
std::vector<std::uint8_t> SpritePixels(int width, int height, int content = 0) {
    const int keyRun = content == 0 ? 64 : 512, opaqueRun = content == 0 ? 64 : 32;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        bool key = random() % 2 == 0;
        while (x < width) {
            // The modulo gives 0 to keyRun - 1 or opaqueRun - 1, and the added 1 rules out an
            // empty run. With content 1 a key run averages about 256 pixels and an opaque one
            // about 16.
            int run = 1 + static_cast<int>(random() % (key ? keyRun : opaqueRun));
            // A run that reaches the right edge is cut there and does not carry on into the next
            // row, which draws its own starting kind.
            for (; run > 0 && x < width; --run, ++x)
                pixels[static_cast<std::size_t>(y) * width + x] =
                    key ? kKey : static_cast<std::uint8_t>(random() % 255);
            key = !key;
        }
    }
    return pixels;
}

// Fills a LOGPALETTE as raw bytes, because its entry array has a variable length: two
// little-endian 16-bit words, version 0x0300 and the entry count 0x0100, then four bytes per entry
// in the order red, green, blue, flags. Entries 0 to 254 are a red ramp, so the key is the only
// white one. The caller deletes the palette.
HPALETTE WhitePalette() {
    std::vector<std::uint8_t> record(4 + 4 * 256);
    record[1] = 0x03;
    record[3] = 0x01; // 256 entries
    for (int i = 0; i < 256; ++i) {
        record[4 + 4 * i] = static_cast<std::uint8_t>(i == 255 ? 255 : i);
        record[5 + 4 * i] = static_cast<std::uint8_t>(i == 255 ? 255 : 0);
        record[6 + 4 * i] = static_cast<std::uint8_t>(i == 255 ? 255 : 0);
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
}

// An 8-bit packed bitmap holding the pixels (image rows top-down).
HGLOBAL MakeDib(int width, int height, const std::vector<std::uint8_t>* pixels) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    const std::uint32_t rowLength = DibRowLength(&header);
    // GHND asks for zeroed memory, so the color table is left black and a bitmap made without
    // pixels starts as index 0 throughout. The caller owns the handle, returned unlocked, and
    // frees it with GlobalFree.
    HGLOBAL dib = GlobalAlloc(GHND, DibPixelOffset(&header) + rowLength * height);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    std::memcpy(bytes, &header, sizeof header);
    // Rows are copied one at a time because each has its own place in the bitmap, given by
    // DibRowOffset, and may be padded there, while the source vector is packed.
    if (pixels != nullptr)
        for (int y = 0; y < height; ++y)
            std::memcpy(bytes + DibPixelOffset(&header) + DibRowOffset(&header, y),
                        pixels->data() + static_cast<std::size_t>(y) * width, width);
    GlobalUnlock(dib);
    return dib;
}

// The SDL counterpart of MakeDib, with the same colors as WhitePalette. Source and destination
// surfaces get equal palettes, so SDL can copy indices without translating them. The caller frees
// the surface.
SDL_Surface* MakeSurface(int width, int height, const std::vector<std::uint8_t>* pixels) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = SDL_Color{static_cast<Uint8>(i == 255 ? 255 : i),
                              static_cast<Uint8>(i == 255 ? 255 : 0),
                              static_cast<Uint8>(i == 255 ? 255 : 0), 255};
    SDL_SetPaletteColors(surface->format->palette, colors, 0, 256);
    // SDL chooses the pitch, which may exceed the width, so the rows cannot be copied as one
    // block.
    if (pixels != nullptr)
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch,
                        pixels->data() + static_cast<std::size_t>(y) * width, width);
    return surface;
}

struct Size {
    int width, height;
};
// Indexed by range(0) in each benchmark. Even the doubled sizes, up to 4096, fit the 16-bit
// extents that the toolkit calls take.
const Size kSizes[] = {{640, 480}, {2048, 2048}};

// One pixel is one byte here, so 640 x 480 counts 307,200 bytes per iteration. Call it after the
// timing loop, when the iteration count is final. The 64-bit type matters: 512 passes over 2048 x
// 2048 already make 2^31 bytes.
void SetBytes(benchmark::State& state, std::int64_t pixels) {
    state.SetBytesProcessed(state.iterations() * pixels);
}

// --- same-size transfer ------------------------------------------------------

void BM_MemcpyRows(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const auto pixels = SpritePixels(size.width, size.height);
    HGLOBAL src = MakeDib(size.width, size.height, &pixels);
    HGLOBAL dst = MakeDib(size.width, size.height, nullptr);
    // 1064 is the 40-byte header plus a color table of 256 four-byte entries, the start of the
    // pixels in a bitmap from MakeDib.
    auto* s = static_cast<std::uint8_t*>(GlobalLock(src)) + 1064;
    auto* d = static_cast<std::uint8_t*>(GlobalLock(dst)) + 1064;
    // Rounds the row up to a multiple of 4 bytes, as bitmap rows are stored. Both widths in kSizes
    // are multiples already, so 640 stays 640.
    const std::size_t row = (static_cast<std::size_t>(size.width) + 3) / 4 * 4;
    for (auto _ : state) {
        // Rows go in storage order; source and destination have the same layout, so the image
        // direction does not matter.
        for (int y = 0; y < size.height; ++y)
            std::memcpy(d + y * row, s + y * row, static_cast<std::size_t>(size.width));
        // Makes the compiler assume that the written pixels are read, so it cannot drop the
        // copies.
        benchmark::ClobberMemory();
    }
    SetBytes(state, std::int64_t{size.width} * size.height);
    GlobalUnlock(src);
    GlobalUnlock(dst);
    GlobalFree(src);
    GlobalFree(dst);
}

// The arguments are size, transfer mode and content. The destination is not restored between
// iterations, so each pass works on what the previous one left.
void BM_DibCopyRect(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const auto mode = static_cast<std::uint16_t>(state.range(1));
    const auto pixels = SpritePixels(size.width, size.height, static_cast<int>(state.range(2)));
    HGLOBAL src = MakeDib(size.width, size.height, &pixels);
    HGLOBAL dst = MakeDib(size.width, size.height, &pixels);
    HPALETTE palette = WhitePalette();
    for (auto _ : state) {
        DibCopyRect(dst, 0, 0, static_cast<std::int16_t>(size.width),
                    static_cast<std::int16_t>(size.height), src, 0, 0, 0, palette, mode);
        benchmark::ClobberMemory();
    }
    SetBytes(state, std::int64_t{size.width} * size.height);
    DeleteObject(palette);
    GlobalFree(src);
    GlobalFree(dst);
}

// Plain copy, a key tested during the blit, and a key with run-length encoding; the values travel
// as range(1).
enum SdlVariant { kSdlCopy, kSdlColorKey, kSdlColorKeyRle };

void BM_SdlBlit(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const auto variant = static_cast<SdlVariant>(state.range(1));
    const auto pixels = SpritePixels(size.width, size.height, static_cast<int>(state.range(2)));
    SDL_Surface* src = MakeSurface(size.width, size.height, &pixels);
    SDL_Surface* dst = MakeSurface(size.width, size.height, &pixels);
    // With kSdlCopy neither condition holds and the surface keeps no color key, so index 255 is
    // copied like the others.
    if (variant == kSdlColorKey) SDL_SetColorKey(src, SDL_TRUE, kKey);
    if (variant == kSdlColorKeyRle) SDL_SetColorKey(src, SDL_TRUE | SDL_RLEACCEL, kKey);
    SDL_BlitSurface(src, nullptr, dst, nullptr); // encodes the run lengths, outside the timing
    for (auto _ : state) {
        if (SDL_BlitSurface(src, nullptr, dst, nullptr) != 0) state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    SetBytes(state, std::int64_t{size.width} * size.height);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// --- scaled transfer ---------------------------------------------------------

// range(1): 0 = enlarge 2x, 1 = shrink to half, 2 = enlarge 1.5x (no exact
// factor: the general resampling loop).
Size Scaled(Size size, std::int64_t direction) {
    // Multiplying before dividing keeps the factor 1.5 exact in integers: 640 x 480 becomes 960 x
    // 720.
    if (direction == 0) return Size{size.width * 2, size.height * 2};
    if (direction == 1) return Size{size.width / 2, size.height / 2};
    return Size{size.width * 3 / 2, size.height * 3 / 2};
}

void BM_DibStretchRect(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const Size out = Scaled(size, state.range(1));
    const auto pixels = SpritePixels(size.width, size.height);
    HGLOBAL src = MakeDib(size.width, size.height, &pixels);
    HGLOBAL dst = MakeDib(out.width, out.height, nullptr);
    HPALETTE palette = WhitePalette();
    for (auto _ : state) {
        DibStretchRect(dst, 0, 0, static_cast<std::int16_t>(out.width),
                       static_cast<std::int16_t>(out.height), src, 0, 0,
                       static_cast<std::int16_t>(size.width),
                       static_cast<std::int16_t>(size.height), palette, XFER_COPY);
        benchmark::ClobberMemory();
    }
    // Throughput counts destination pixels, here and in the SDL version, so shrinking to half
    // reports a quarter of the source's bytes per pass.
    SetBytes(state, std::int64_t{out.width} * out.height);
    DeleteObject(palette);
    GlobalFree(src);
    GlobalFree(dst);
}

void BM_SdlSoftStretch(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const Size out = Scaled(size, state.range(1));
    const auto pixels = SpritePixels(size.width, size.height);
    SDL_Surface* src = MakeSurface(size.width, size.height, &pixels);
    SDL_Surface* dst = MakeSurface(out.width, out.height, nullptr);
    for (auto _ : state) {
        // SDL_SoftStretch needs both surfaces in one pixel format, which MakeSurface ensures. The
        // null rectangles stand for the whole surfaces, so their sizes alone set the scale.
        if (SDL_SoftStretch(src, nullptr, dst, nullptr) != 0) state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    SetBytes(state, std::int64_t{out.width} * out.height);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgName("size")->DenseRange(0, 1);
}
// The order of the values in Args is the order in which BM_DibCopyRect reads range(0), range(1)
// and range(2). The mode loop relies on the XFER_ constants being consecutive from XFER_COPY to
// XFER_XOR.
void SizesAndModes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"size", "mode", "content"});
    for (int size = 0; size < 2; ++size)
        for (int mode = XFER_COPY; mode <= XFER_XOR; ++mode)
            for (int content = 0; content < 2; ++content)
                b->Args({size, mode, content});
}
// Gives 2 x 3 x 2 = 12 cases, with size and content numbered as in SizesAndModes so that the
// results can be paired.
void SizesAndVariants(benchmark::internal::Benchmark* b) {
    b->ArgNames({"size", "variant", "content"});
    for (int size = 0; size < 2; ++size)
        for (int variant : {kSdlCopy, kSdlColorKey, kSdlColorKeyRle})
            for (int content = 0; content < 2; ++content)
                b->Args({size, variant, content});
}
// Shared by both stretch benchmarks, so each of the six toolkit cases has an SDL case with the
// same arguments.
void SizesAndDirections(benchmark::internal::Benchmark* b) {
    b->ArgNames({"size", "scale"});
    for (int size = 0; size < 2; ++size)
        for (int direction = 0; direction < 3; ++direction)
            b->Args({size, direction});
}

BENCHMARK(BM_MemcpyRows)->Apply(Sizes);
BENCHMARK(BM_DibCopyRect)->Apply(SizesAndModes);
BENCHMARK(BM_SdlBlit)->Apply(SizesAndVariants);
BENCHMARK(BM_DibStretchRect)->Apply(SizesAndDirections);
BENCHMARK(BM_SdlSoftStretch)->Apply(SizesAndDirections);

} // namespace

BENCHMARK_MAIN();
