// The one test by which the reading functions judge a transfer of the host's
// count of bytes.
#pragma once

#include <cstdint>

#include "platform/riff/mmio.h"

namespace zebavi::avi {

// True when exactly count bytes were read. mmioRead reports failure as -1, so
// a count of -1 would otherwise compare equal to a failed read: a negative
// count is refused before it reaches the read.
[[nodiscard]] inline bool ReadExactly(HMMIO hmmio, void* buffer, std::int32_t count) noexcept {
    return count >= 0 && mmioRead(hmmio, buffer, count) == count;
}

} // namespace zebavi::avi
