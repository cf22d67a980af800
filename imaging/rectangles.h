// The toolkit's inclusive rectangles: right and bottom name the last column
// and the last row inside, so (x, y, x + w - 1, y + h - 1) has width w and
// height h, and a rectangle with right == left is one column wide. (The
// platform's SetRect, IntersectRect and IsRectEmpty in platform/rect.h are
// exclusive.)
#pragma once

#include "platform/display/rect.h"

namespace zebavi {

// 1 when right < left or bottom < top, else 0.
[[nodiscard]] int RectIsEmpty(const RECT* rect) noexcept;

// Writes destination.left = larger left, top = larger top, bottom = smaller
// bottom, right = smaller right (kept also when the result is empty; the
// destination may be either operand), and returns 1 when the result is not
// empty, 0 when it is.
int RectIntersect(RECT* destination, const RECT* a, const RECT* b) noexcept;

} // namespace zebavi
