// Data chunks through the chunk index: by stream and ordinal, and sound
// chunks by exact id.
#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi {

std::int32_t GetChunkInfo(AVIFILEREC*, std::uint16_t, std::int32_t, std::int32_t*, std::uint32_t*,
                          std::uint16_t*) noexcept {
    return 0;
}

std::int32_t GetChunk(AVIFILEREC*, std::uint16_t, std::int32_t, void*, std::int32_t) noexcept {
    return 0;
}

std::int32_t GetSound(AVIFILEREC*, std::uint16_t, std::uint16_t, std::uint16_t, void*,
                      std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

std::int32_t UpdateSound(AVIFILEREC*, std::uint16_t, std::uint16_t, std::uint16_t, const void*,
                         std::int32_t) noexcept {
    return AVI_WRITE_FAILED;
}

} // namespace avi
