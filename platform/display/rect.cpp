/*
 * Fills, intersects and tests rectangles whose right and bottom edges lie outside them; the
 * intersection relies on the emptiness test to decide its result.
 */
#include "platform/display/rect.h"

#include <algorithm>

namespace zebavi {

void SetRect(RECT* rect, int left, int top, int right, int bottom) noexcept {
    if (rect == nullptr) return;
    // The narrowing can change the sign: a right edge of 40000 is stored as -25536, so with left 0
    // the rectangle then counts as empty.
    rect->left = static_cast<std::int16_t>(left);
    rect->top = static_cast<std::int16_t>(top);
    rect->right = static_cast<std::int16_t>(right);
    rect->bottom = static_cast<std::int16_t>(bottom);
}

int IntersectRect(RECT* result, const RECT* a, const RECT* b) noexcept {
    if (result == nullptr || a == nullptr || b == nullptr) return 0;
    // Computed into a local first: result may alias a or b.
    const RECT overlap{std::max(a->left, b->left), std::max(a->top, b->top),
                       std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&overlap)) {
        *result = RECT{0, 0, 0, 0};
        return 0;
    }
    *result = overlap;
    return 1;
}

int IsRectEmpty(const RECT* rect) noexcept {
    if (rect == nullptr) return 1;
    return rect->right <= rect->left || rect->bottom <= rect->top ? 1 : 0;
}

} // namespace zebavi
