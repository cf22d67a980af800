// Movie data of a created file: the start of the movi list, data chunks and
// "rec " records.
#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi {

std::int32_t BeginMovieData(AVIFILEREC*) noexcept {
    return AVI_WRITE_FAILED;
}

std::int32_t WriteToStream(AVIFILEREC*, std::uint16_t, std::uint16_t, const void*,
                           std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

std::int32_t WriteRecord(AVIFILEREC*, std::uint16_t, std::uint16_t, const void*, std::int32_t,
                         std::uint16_t, std::uint16_t, const void*, std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

} // namespace avi
