// Text drawn into images (the contact sheet's header and labels) in
// stb_easy_font's bitmap font (Debian's libstb-dev): printable ASCII, 6 or 7
// pixels a character, capitals and digits 7 pixels high, descenders 2 more.
// Other bytes are drawn as '?'.
#pragma once

#include <cstdint>
#include <string>

#include "formats/bmp_file.h"

namespace zebavi::tool {

// Rows a line of text takes, descenders included.
inline constexpr std::int32_t kTextHeight = 9;

// Width in pixels of one line of text: the advances of its characters, the
// column of space after the last one included.
[[nodiscard]] std::int32_t TextWidth(const std::string& text);

// The text shortened with "..." in its middle to at most `width` pixels;
// empty when not even "..." fits.
[[nodiscard]] std::string FitText(const std::string& text, std::int32_t width);

// Draws one line of text with its top left corner at (left, top) of the
// image (y = 0 at the top), each set pixel given `color`: 1 byte, an index,
// for 8-bit images, 3 bytes (blue, green, red) for 24-bit ones. Only pixels
// in the columns clipLeft to clipRight - 1 of the image are drawn.
void DrawText(Image* image, std::int32_t left, std::int32_t top, const std::string& text,
              const std::uint8_t* color, std::int32_t clipLeft, std::int32_t clipRight);

} // namespace zebavi::tool
