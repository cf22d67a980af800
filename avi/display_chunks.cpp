// Display chunks: "DISP" chunks at the top level of the first form.
#include "avi/entry_points.h"

namespace avi {

std::int32_t DispGetInfo(HMMIO, std::uint16_t, std::int32_t*, void*) noexcept {
    return 0;
}

std::int32_t DispGetData(HMMIO, std::uint16_t, void*, std::int32_t) noexcept {
    return 0;
}

} // namespace avi
