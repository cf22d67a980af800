// In-place updates of avih, strh and strf in a finished file.
#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi {

std::int32_t UpdateFileHeader(AVIFILEREC*, const void*, std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

std::int32_t UpdateStreamHeader(AVIFILEREC*, std::uint16_t, const void*, std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

std::int32_t UpdateStreamFormat(AVIFILEREC*, std::uint16_t, const void*, std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

} // namespace avi
