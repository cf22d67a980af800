// Stream descriptions: strh, strf and strd of the n-th strl list in hdrl.
#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi {

std::int32_t FindStreamList(AVIFILEREC*, std::uint16_t) noexcept {
    return AVI_READ_NOTFOUND;
}

std::int32_t GetStreamHeader(AVIFILEREC*, std::uint16_t, void*, std::int32_t*, std::int32_t*,
                             std::int32_t*) noexcept {
    return AVI_READ_NOTFOUND;
}

std::int32_t GetStreamFormat(AVIFILEREC*, std::uint16_t, void*, std::int32_t) noexcept {
    return AVI_READ_NOTFOUND;
}

std::int32_t GetStreamData(AVIFILEREC*, std::uint16_t, void*, std::int32_t) noexcept {
    return AVI_READ_NOTFOUND;
}

} // namespace avi
