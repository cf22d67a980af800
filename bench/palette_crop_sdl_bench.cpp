// Remapping, the occupied-area search, fill and crop of 8-bit 2048 x 2048
// bitmaps against baselines measured in the same run:
//   DibMapToPalette      / SDL2's 8-bit to 8-bit blit between surfaces whose
//                          palettes differ (SDL remaps through a table), and
//                        / a plain 256-entry table loop over the same bytes
//   DibFindOccupiedRect  on an all-background bitmap / memchr over the same bytes
//   DibFill              / memset of the pixel rows
//   DibFindOccupiedRect  and DibCrop of a 32 x 32 occupied area in the middle
//                        / memchr over the same bytes
// scripts/bench-palette-crop prints the ratios (baseline time / toolkit time,
// above 1 = the toolkit is faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/toolkit.h"

using namespace zebavi;

namespace {

constexpr int kSize = 2048;
// One byte per pixel, so this is both the pixel count and the byte count: 4,194,304. A row of 2048
// bytes is already a multiple of four, so DIB rows need no padding and the whole image can be
// copied as one block.
constexpr std::size_t kPixels = std::size_t{kSize} * kSize;
constexpr std::uint8_t kWhite = 255;

// 256 colours: a ramp, white at 255.
std::vector<PALETTEENTRY> Colors() {
    std::vector<PALETTEENTRY> colors(256);
    // Stops at 254 to keep 255 free for white. Red equals the index, so no two entries are alike
    // and white occurs once; entry 100, for example, is {100, 155, 188}, as 700 & 0xFF is 188.
    for (int i = 0; i < 255; ++i)
        colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                     static_cast<std::uint8_t>((i * 7) & 0xFF), 0};
    colors[255] = {255, 255, 255, 0};
    return colors;
}

// Lays out a LOGPALETTE by hand as bytes: version, entry count, then four bytes per entry. For 256
// colours the count is stored low byte first as 0, 1 and the record takes 1028 bytes. The caller
// releases the result with DeleteObject().
HPALETTE MakePalette(const std::vector<PALETTEENTRY>& colors) {
    std::vector<std::uint8_t> record(4 + 4 * colors.size());
    // High byte of version 0x0300; the low byte stays zero from the vector's initialisation.
    record[1] = 0x03;
    record[2] = static_cast<std::uint8_t>(colors.size());
    record[3] = static_cast<std::uint8_t>(colors.size() >> 8);
    std::memcpy(record.data() + 4, colors.data(), 4 * colors.size());
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
}

// The same colours in another order: entry i of the result is entry perm[i].
std::vector<PALETTEENTRY> Shuffled(const std::vector<PALETTEENTRY>& colors) {
    std::vector<PALETTEENTRY> out = colors;
    // The fixed seed gives the same order on each call, so the toolkit and SDL benchmarks map to
    // the same target palette.
    std::mt19937 random(11);
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

// An 8-bit packed bitmap with the colours as its table and the given pixels.
HGLOBAL MakeDib(const std::vector<PALETTEENTRY>& colors, const std::vector<std::uint8_t>& pixels) {
    // Fields not set below stay zero. With biClrUsed at 0, an 8-bit bitmap has a full table of 256
    // entries, 1024 bytes after the 40-byte header.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = kSize;
    header.biHeight = kSize;
    header.biPlanes = 1;
    header.biBitCount = 8;
    // GHND memory is movable, so it has to be locked before it can be written. The caller owns the
    // handle and frees it with GlobalFree().
    HGLOBAL dib = GlobalAlloc(GHND, DibPixelOffset(&header) + static_cast<std::uint32_t>(kPixels));
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    std::memcpy(bytes, &header, sizeof header);
    for (int i = 0; i < 256; ++i) {
        // A DIB colour table stores blue first, whereas PALETTEENTRY starts with red.
        const std::uint8_t quad[4] = {colors[i].peBlue, colors[i].peGreen, colors[i].peRed, 0};
        std::memcpy(bytes + 40 + 4 * i, quad, 4);
    }
    // The positive height makes the bitmap bottom-up: the first 2048 bytes of the vector become
    // the bottom row.
    std::memcpy(bytes + DibPixelOffset(&header), pixels.data(), kPixels);
    GlobalUnlock(dib);
    return dib;
}

std::vector<std::uint8_t> RandomPixels() {
    std::vector<std::uint8_t> pixels(kPixels);
    std::mt19937 random(5);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(random());
    return pixels;
}

SDL_Surface* MakeSurface(const std::vector<PALETTEENTRY>& colors,
                         const std::vector<std::uint8_t>* pixels) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color sdl[256];
    for (int i = 0; i < 256; ++i)
        sdl[i] = SDL_Color{colors[i].peRed, colors[i].peGreen, colors[i].peBlue, 255};
    SDL_SetPaletteColors(surface->format->palette, sdl, 0, 256);
    // Copied row by row because SDL chooses the pitch, which may exceed the width. The blit target
    // passes null, since the blit overwrites its pixels.
    if (pixels != nullptr)
        for (int y = 0; y < kSize; ++y)
            std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch,
                        pixels->data() + std::size_t{static_cast<unsigned>(y)} * kSize, kSize);
    return surface;
}

// Credits each iteration with the whole bitmap, even for the crop, so that rates compare directly.
// Call it after the timing loop, when the iteration count is final.
void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPixels));
}

// --- remapping -------------------------------------------------------------

void BM_DibMapToPalette(benchmark::State& state) {
    const auto colors = Colors();
    HGLOBAL dib = MakeDib(colors, RandomPixels());
    HPALETTE target = MakePalette(Shuffled(colors));
    for (auto _ : state) {
        if (DibMapToPalette(dib, target) != 1) state.SkipWithError("not mapped");
        benchmark::ClobberMemory();
    }
    Bytes(state);
    DeleteObject(target);
    GlobalFree(dib);
}

void BM_SdlBlitBetweenPalettes(benchmark::State& state) {
    const auto colors = Colors();
    const auto pixels = RandomPixels();
    SDL_Surface* src = MakeSurface(colors, &pixels);
    SDL_Surface* dst = MakeSurface(Shuffled(colors), nullptr);
    SDL_BlitSurface(src, nullptr, dst, nullptr); // builds SDL's map table outside the timing
    for (auto _ : state) {
        if (SDL_BlitSurface(src, nullptr, dst, nullptr) != 0) state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    Bytes(state);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void BM_TableLoop(benchmark::State& state) {
    std::vector<std::uint8_t> pixels = RandomPixels();
    std::uint8_t table[256];
    // Reversal is its own inverse (10 becomes 245, then 10 again), so repeated passes in place
    // never collapse the data to fewer values.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    for (auto _ : state) {
        std::uint8_t* p = pixels.data();
        for (std::size_t i = 0; i < kPixels; ++i)
            p[i] = table[p[i]];
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

// --- occupied area, fill, crop --------------------------------------------

void BM_DibFindOccupiedRectBlank(benchmark::State& state) {
    const auto colors = Colors();
    HGLOBAL dib = MakeDib(colors, std::vector<std::uint8_t>(kPixels, kWhite));
    HPALETTE palette = MakePalette(colors);
    for (auto _ : state) {
        InclusiveRect r;
        DibFindOccupiedRect(dib, &r, palette);
        benchmark::DoNotOptimize(r);
    }
    Bytes(state);
    DeleteObject(palette);
    GlobalFree(dib);
}

void BM_Memchr(benchmark::State& state) {
    const std::vector<std::uint8_t> pixels(kPixels, kWhite);
    for (auto _ : state) {
        const void* found = std::memchr(pixels.data(), 0, kPixels); // absent: reads every byte
        // Uses the result; otherwise the compiler could drop the memchr() call, which has no side
        // effects.
        benchmark::DoNotOptimize(found);
    }
    Bytes(state);
}

void BM_DibFill(benchmark::State& state) {
    const auto colors = Colors();
    HGLOBAL dib = MakeDib(colors, std::vector<std::uint8_t>(kPixels, 0));
    HPALETTE palette = MakePalette(colors);
    int white = 0;
    for (auto _ : state) {
        // The flag goes 1, 0, 1 and so on, so consecutive passes ask for different fills.
        DibFill(dib, palette, white ^= 1);
        benchmark::ClobberMemory();
    }
    Bytes(state);
    DeleteObject(palette);
    GlobalFree(dib);
}

void BM_Memset(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(kPixels, 0);
    int value = 0;
    for (auto _ : state) {
        // Alternates 255 and 0, so each pass changes every byte, starting from the zeroed buffer.
        std::memset(pixels.data(), value ^= 0xFF, kPixels);
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

// White but for a 32 x 32 area in the middle.
HGLOBAL SmallAreaDib(const std::vector<PALETTEENTRY>& colors) {
    std::vector<std::uint8_t> pixels(kPixels, kWhite);
    // Rows and columns 1008 to 1039 leave 1008 pixels on every side, so the area sits in the
    // middle whichever way up the rows are stored. The values run from 2016 & 0xFF = 224 up
    // through 255 and on to 30. Where x + y is 2047 the pixel is white, including two corners, but
    // each row and column of the area still holds other colours, so its bounds remain 32 x 32.
    for (int y = 1008; y < 1040; ++y)
        for (int x = 1008; x < 1040; ++x)
            pixels[std::size_t{static_cast<unsigned>(y)} * kSize + x] =
                static_cast<std::uint8_t>(x + y);
    return MakeDib(colors, pixels);
}

void BM_DibFindOccupiedRectSmallArea(benchmark::State& state) {
    const auto colors = Colors();
    HGLOBAL dib = SmallAreaDib(colors);
    HPALETTE palette = MakePalette(colors);
    for (auto _ : state) {
        InclusiveRect r;
        DibFindOccupiedRect(dib, &r, palette);
        benchmark::DoNotOptimize(r);
    }
    Bytes(state);
    DeleteObject(palette);
    GlobalFree(dib);
}

void BM_DibCropSmallArea(benchmark::State& state) {
    HGLOBAL dib = SmallAreaDib(Colors());
    for (auto _ : state) {
        std::int16_t origin[2];
        HGLOBAL crop = DibCrop(dib, origin);
        if (crop == 0) state.SkipWithError("no crop");
        // The crop is a separate bitmap, freed on every pass to keep memory use level; its release
        // is therefore part of the measured time.
        GlobalFree(crop);
    }
    Bytes(state);
    GlobalFree(dib);
}

BENCHMARK(BM_DibMapToPalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlBlitBetweenPalettes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DibFindOccupiedRectBlank)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DibFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DibFindOccupiedRectSmallArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DibCropSmallArea)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main(), which runs the benchmarks registered above. SDL_Init() is not needed first, as
// software surfaces work without the video subsystem.
BENCHMARK_MAIN();
