// The toolkit's inclusive rectangles: right and bottom name the last column
// and the last row inside, so (x, y, x + w - 1, y + h - 1) has width w and
// height h, and a rectangle with right == left is one column wide.
//
// They have a type of their own, not the platform's RECT, whose routines
// (SetRect, IntersectRect, IsRectEmpty in platform/display/rect.h) are
// exclusive: the compiler keeps the two meanings apart. Where the scaled
// transfer hands inclusive corners to the platform's exclusive routines on
// purpose, it converts them in so many words (AsPlatformRect).
#pragma once

#include <cstdint>

#include "platform/display/rect.h"

namespace zebavi {

struct InclusiveRect {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
};
static_assert(sizeof(InclusiveRect) == 8);

// Stores the four values, each reduced to its low 16 bits (as SetRect does).
constexpr void SetRect(InclusiveRect* rect, int left, int top, int right, int bottom) noexcept {
    *rect = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
             static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
}

// The same four edges, as the platform's rectangle or back.
[[nodiscard]] constexpr RECT AsPlatformRect(const InclusiveRect& rect) noexcept {
    return {rect.left, rect.top, rect.right, rect.bottom};
}
[[nodiscard]] constexpr InclusiveRect FromPlatformRect(const RECT& rect) noexcept {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// 1 when right < left or bottom < top, else 0.
[[nodiscard]] int RectIsEmpty(const InclusiveRect* rect) noexcept;

// Writes destination.left = larger left, top = larger top, bottom = smaller
// bottom, right = smaller right (kept also when the result is empty; the
// destination may be either operand), and returns 1 when the result is not
// empty, 0 when it is.
int RectIntersect(InclusiveRect* destination, const InclusiveRect* a,
                  const InclusiveRect* b) noexcept;

} // namespace zebavi
