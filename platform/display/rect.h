// Rectangles of the display services: four signed 16-bit edges.
//
// These routines follow the platform's exclusive convention: a rectangle
// covers the columns left .. right - 1 and the rows top .. bottom - 1, so it
// is empty when right <= left or bottom <= top. (The imaging toolkit's own
// rectangle routines, RectIsEmpty and RectIntersect, are inclusive.)
#pragma once

#include <cstdint>

namespace zebavi {

struct RECT {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
};
static_assert(sizeof(RECT) == 8);

// Stores the four values, each reduced to its low 16 bits.
void SetRect(RECT* rect, int left, int top, int right, int bottom) noexcept;

// Stores the overlap of a and b in result and returns 1; when the overlap has
// right <= left or bottom <= top, stores (0, 0, 0, 0) and returns 0. The
// result may be the same record as either operand.
int IntersectRect(RECT* result, const RECT* a, const RECT* b) noexcept;

// 1 when right <= left or bottom <= top, else 0.
[[nodiscard]] int IsRectEmpty(const RECT* rect) noexcept;

} // namespace zebavi
