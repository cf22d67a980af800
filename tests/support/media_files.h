// BMP and WAV files written byte by byte for the tool's tests, independent of
// the tool's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/riff_builder.h"

namespace zebavi::test {

// An 8-bit BMP (40-byte header, bottom-up rows padded to 4 bytes) whose
// colour table holds colors (0xRRGGBB each, at most 256); pixels are given
// top row first, width x height indices.
void WriteBmp8(const std::string& path, int width, int height,
               const std::vector<std::uint32_t>& colors, const std::vector<std::uint8_t>& pixels);
// A 24-bit BMP; rgb holds width x height x 3 bytes red, green, blue, top row first.
void WriteBmp24(const std::string& path, int width, int height,
                const std::vector<std::uint8_t>& rgb);
// A BMP header claiming a depth of bitCount, with enough zero pixel bytes.
void WriteBmpOfDepth(const std::string& path, int width, int height, int bitCount);

// A WAV file with a 16-byte format chunk of the given tag and the samples.
void WriteWav(const std::string& path, std::uint16_t tag, std::uint16_t channels,
              std::uint32_t rate, std::uint16_t bits, const Bytes& samples);

// rgb24 bytes of an 8-bit image (pixels top row first) through its colours.
std::vector<std::uint8_t> ToRgb(const std::vector<std::uint32_t>& colors,
                                const std::vector<std::uint8_t>& pixels);

} // namespace zebavi::test
