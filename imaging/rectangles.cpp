#include "imaging/rectangles.h"

#include <algorithm>

namespace zebavi {

int RectIsEmpty(const InclusiveRect* rect) noexcept {
    return rect->right < rect->left || rect->bottom < rect->top ? 1 : 0;
}

int RectIntersect(InclusiveRect* destination, const InclusiveRect* a,
                  const InclusiveRect* b) noexcept {
    // Field by field: each field reads only the same field of the operands.
    destination->left = std::max(a->left, b->left);
    destination->top = std::max(a->top, b->top);
    destination->bottom = std::min(a->bottom, b->bottom);
    destination->right = std::min(a->right, b->right);
    return RectIsEmpty(destination) ? 0 : 1;
}

} // namespace zebavi
