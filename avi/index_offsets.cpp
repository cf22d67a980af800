/*
 * Keeps only the changes in the high half of the offsets and finds the one in force by binary
 * search, which needs positions noted in ascending order.
 */
#include "avi/index_offsets.h"

#include <algorithm>
#include <new>

namespace zebavi::avi {

std::uint32_t IndexOffsets::High(std::uint32_t position) const noexcept {
    // With steps {10, 1} and {50, 2}, entry 49 gives 1 and entry 9 gives 0.
    const auto after =
        std::upper_bound(steps_.begin(), steps_.end(), position,
                         [](std::uint32_t p, const Step& step) { return p < step.first; });
    return after == steps_.begin() ? 0 : (after - 1)->high;
}

bool IndexOffsets::Note(std::uint32_t position, std::uint32_t high) noexcept {
    const std::uint32_t current = steps_.empty() ? 0 : steps_.back().high;
    if (high == current) return true;
    try {
        steps_.push_back({position, high});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace zebavi::avi
