/*
 * Writes small BMP and WAV files for tests from pixels or samples in memory. The BMP writers share
 * BmpHeaders and RowBytes, and the image size they put in the headers must match the rows they
 * append, padding included. Callers give pixels from the top row down, and the writers store them
 * from the bottom row up, as a positive BMP height requires. ToRgb expands indexed pixels into the
 * layout that WriteBmp24 takes.
 */
#include "support/media_files.h"

#include "support/temp_dir.h"

namespace zebavi::test {
namespace {

Bytes BmpHeaders(int width, int height, int bitCount, std::uint32_t colors,
                 std::uint32_t imageSize) {
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per colour:
    // 54 without a table, 1078 with 256 colours.
    const std::uint32_t pixelOffset = 14 + 40 + colors * 4;
    Bytes b;
    b.U8('B').U8('M').U32(pixelOffset + imageSize).U32(0).U32(pixelOffset);
    b.U32(40).U32(static_cast<std::uint32_t>(width)).U32(static_cast<std::uint32_t>(height));
    b.U16(1).U16(static_cast<std::uint16_t>(bitCount)).U32(0).U32(imageSize).U32(0).U32(0);
    b.U32(colors).U32(0);
    return b;
}

// Rounds a row up to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3,
// so 12 bytes.
std::uint32_t RowBytes(int width, int bitCount) {
    return (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4;
}

} // namespace

void WriteBmp8(const std::string& path, int width, int height,
               const std::vector<std::uint32_t>& colors, const std::vector<std::uint8_t>& pixels) {
    const std::uint32_t row = RowBytes(width, 8);
    Bytes b = BmpHeaders(width, height, 8, static_cast<std::uint32_t>(colors.size()), row * height);
    // Colours are 0xRRGGBB, so the low byte, blue, goes first as the table's entry order demands.
    for (std::uint32_t c : colors)
        b.U8(c & 0xFF).U8((c >> 8) & 0xFF).U8((c >> 16) & 0xFF).U8(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            b.U8(pixels[static_cast<std::size_t>(y) * width + x]);
        for (std::uint32_t pad = static_cast<std::uint32_t>(width); pad < row; ++pad)
            b.U8(0);
    }
    WriteFile(path, b);
}

void WriteBmp24(const std::string& path, int width, int height,
                const std::vector<std::uint8_t>& rgb) {
    const std::uint32_t row = RowBytes(width, 24);
    Bytes b = BmpHeaders(width, height, 24, 0, row * height);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * width + x) * 3;
            // The input is in R, G, B order and the file stores B, G, R.
            b.U8(rgb[at + 2]).U8(rgb[at + 1]).U8(rgb[at]);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < row; ++pad)
            b.U8(0);
    }
    WriteFile(path, b);
}

// Makes an all-zero image at the given depth. No colour table is written, so the pixels start at
// byte 54.
void WriteBmpOfDepth(const std::string& path, int width, int height, int bitCount) {
    const std::uint32_t size = RowBytes(width, bitCount) * height;
    Bytes b = BmpHeaders(width, height, bitCount, 0, size);
    b.Append(Bytes::Zeros(size));
    WriteFile(path, b);
}

void WriteWav(const std::string& path, std::uint16_t tag, std::uint16_t channels,
              std::uint32_t rate, std::uint16_t bits, const Bytes& samples) {
    // Each sample takes whole bytes: 12 bits in 2 channels gives 2 * 2 = 4 bytes per frame.
    const std::uint16_t block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    Bytes format;
    format.U16(tag).U16(channels).U32(rate).U32(rate * block).U16(block).U16(bits);
    WriteFile(path, Riff("WAVE", {Chunk("fmt ", format), Chunk("data", samples)}));
}

std::vector<std::uint8_t> ToRgb(const std::vector<std::uint32_t>& colors,
                                const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t p : pixels) {
        // Each pixel value must be below colors.size(), as the lookup is not range-checked.
        const std::uint32_t c = colors[p];
        rgb.push_back(static_cast<std::uint8_t>(c >> 16));
        rgb.push_back(static_cast<std::uint8_t>(c >> 8));
        rgb.push_back(static_cast<std::uint8_t>(c));
    }
    return rgb;
}

} // namespace zebavi::test
