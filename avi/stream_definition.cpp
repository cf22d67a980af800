// Stream definitions of a created file: strl lists with strh and strf.
#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi {

std::uint16_t CreateStream(AVIFILEREC*, const void*, std::int32_t) noexcept {
    return 0;
}

std::int32_t WriteStreamFormat(AVIFILEREC*, const void*, std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

} // namespace avi
