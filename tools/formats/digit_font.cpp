/*
 * Draws decimal digits into an Image from a bit table of 5 by 7 glyphs and measures the width such
 * a text takes. Both functions pass over characters that are not digits without advancing, so the
 * measured width matches what is drawn. Clipping is done per pixel, so a text may lie partly or
 * wholly outside the image.
 */
#include "formats/digit_font.h"

#include <cstring>

namespace zebavi::tool {
namespace {

// Row r of digit d: 5 bits, the leftmost pixel in bit 4.
constexpr std::uint8_t kGlyphs[10][kDigitHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
};

} // namespace

std::int32_t DigitsWidth(const std::string& digits) noexcept {
    std::int32_t count = 0;
    for (const char c : digits)
        if (c >= '0' && c <= '9') ++count;
    // The last digit has no gap after it: three digits take 3 * 6 - 1 = 17 pixels.
    return count == 0 ? 0 : count * kDigitAdvance - 1;
}

void DrawDigits(Image* image, std::int32_t left, std::int32_t top, const std::string& digits,
                const std::uint8_t* color) {
    const std::size_t pixelBytes = image->bitCount == 24 ? 3 : 1;
    std::int32_t x0 = left;
    for (const char c : digits) {
        if (c < '0' || c > '9') continue;
        const std::uint8_t* glyph = kGlyphs[c - '0'];
        for (std::int32_t r = 0; r < kDigitHeight; ++r) {
            const std::int32_t y = top + r;
            if (y < 0 || y >= image->height) continue;
            std::uint8_t* row = image->Row(y);
            for (std::int32_t col = 0; col < kDigitWidth; ++col) {
                const std::int32_t x = x0 + col;
                // Column 0 tests bit 4 and column 4 tests bit 0, so a glyph row of 0x10 sets the
                // leftmost pixel alone.
                if (x < 0 || x >= image->width || !(glyph[r] >> (kDigitWidth - 1 - col) & 1))
                    continue;
                std::memcpy(row + static_cast<std::size_t>(x) * pixelBytes, color, pixelBytes);
            }
        }
        x0 += kDigitAdvance;
    }
}

} // namespace zebavi::tool
