#include "formats/text_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <stb_easy_font.h>

namespace zebavi::tool {
namespace {

// stb_easy_font indexes its table by the character less 32: only printable
// ASCII may reach it.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c < 32 || c > 126) c = '?';
    return out;
}

// A quad of stb_easy_font's vertex buffer: four vertices of x, y, z (floats)
// and a colour (4 bytes); corners 0 and 2 are opposite.
constexpr std::size_t kVertexBytes = 16, kQuadBytes = 4 * kVertexBytes;
// The most quads a character takes (its horizontal and vertical segments).
constexpr std::size_t kMostQuadsPerCharacter = 16;

float VertexField(const std::vector<char>& quads, std::size_t at) {
    float value = 0;
    std::memcpy(&value, quads.data() + at, sizeof value);
    return value;
}

} // namespace

std::int32_t TextWidth(const std::string& text) {
    std::string line = Printable(text);
    return stb_easy_font_width(line.data());
}

std::string FitText(const std::string& text, std::int32_t width) {
    if (TextWidth(text) <= width) return text;
    // Characters off the middle until it fits: the start and the end (a
    // file's extension) stay.
    for (std::size_t keep = text.size(); keep-- > 0;) {
        const std::size_t head = (keep + 1) / 2, tail = keep - head;
        std::string shortened = text.substr(0, head) + "..." + text.substr(text.size() - tail);
        if (TextWidth(shortened) <= width) return shortened;
    }
    return {};
}

void DrawText(Image* image, std::int32_t left, std::int32_t top, const std::string& text,
              const std::uint8_t* color, std::int32_t clipLeft, std::int32_t clipRight) {
    std::string line = Printable(text);
    std::vector<char> quads(line.size() * kMostQuadsPerCharacter * kQuadBytes + kQuadBytes);
    const int count =
        stb_easy_font_print(static_cast<float>(left), static_cast<float>(top), line.data(), nullptr,
                            quads.data(), static_cast<int>(quads.size()));
    const std::size_t pixelBytes = image->bitCount == 24 ? 3 : 1;
    clipLeft = std::max(clipLeft, 0);
    clipRight = std::min(clipRight, image->width);
    for (std::size_t q = 0; q < static_cast<std::size_t>(count); ++q) {
        const std::size_t at = q * kQuadBytes;
        const auto x0 = static_cast<std::int32_t>(std::lround(VertexField(quads, at)));
        const auto y0 = static_cast<std::int32_t>(std::lround(VertexField(quads, at + 4)));
        const auto x1 =
            static_cast<std::int32_t>(std::lround(VertexField(quads, at + 2 * kVertexBytes)));
        const auto y1 =
            static_cast<std::int32_t>(std::lround(VertexField(quads, at + 2 * kVertexBytes + 4)));
        for (std::int32_t y = std::max(y0, 0); y < std::min(y1, image->height); ++y) {
            std::uint8_t* row = image->Row(y);
            for (std::int32_t x = std::max(x0, clipLeft); x < std::min(x1, clipRight); ++x)
                std::memcpy(row + static_cast<std::size_t>(x) * pixelBytes, color, pixelBytes);
        }
    }
}

} // namespace zebavi::tool
