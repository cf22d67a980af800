// A small built-in font of the ten digits, 5 pixels wide and 7 high, for
// numbers drawn into images (the frame numbers of "zebavi sheet").
#pragma once

#include <cstdint>
#include <string>

#include "formats/bmp_file.h"

namespace zebavi::tool {

inline constexpr std::int32_t kDigitWidth = 5;
inline constexpr std::int32_t kDigitHeight = 7;
inline constexpr std::int32_t kDigitAdvance = kDigitWidth + 1; // one pixel between digits

// Width in pixels of the text of digits.
[[nodiscard]] std::int32_t DigitsWidth(const std::string& digits) noexcept;

// Draws the digits (characters '0' to '9'; others are skipped) with their
// top left corner at (left, top) of the image (y = 0 at the top), each set
// pixel given `color`: 1 byte, an index, for 8-bit images, 3 bytes (blue,
// green, red) for 24-bit ones. Pixels outside the image are not drawn.
void DrawDigits(Image* image, std::int32_t left, std::int32_t top, const std::string& digits,
                const std::uint8_t* color);

} // namespace zebavi::tool
