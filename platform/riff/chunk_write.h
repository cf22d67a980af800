// Writing one whole chunk through the chunk services: its header, its data
// and, after odd data, the fill byte.
#pragma once

#include <cstdint>

#include "platform/riff/mmio.h"

namespace zebavi {

// Creates chunk->ckid at the current position with the declared size
// chunk->cksize, writes size bytes of data and closes the chunk, which
// settles its size at the bytes written. The position ends after the chunk
// and chunk->dwDataOffset tells where its data lies. False when the header,
// the data or the close could not be written in full (what was written
// stays), and for a negative size, which mmioWrite's -1 would otherwise match.
[[nodiscard]] inline bool RiffWriteChunk(HMMIO hmmio, MMCKINFO* chunk, const void* data,
                                         std::int32_t size) noexcept {
    return size >= 0 && mmioCreateChunk(hmmio, chunk, 0) == 0 &&
           mmioWrite(hmmio, data, size) == size && mmioAscend(hmmio, chunk, 0) == 0;
}

// The same at any position, with a 64-bit chunk record.
[[nodiscard]] inline bool RiffWriteChunk64(HMMIO hmmio, MMCKINFO64* chunk, const void* data,
                                           std::int32_t size) noexcept {
    return size >= 0 && mmioCreateChunk64(hmmio, chunk, 0) == 0 &&
           mmioWrite64(hmmio, data, size) == size && mmioAscendCreated64(hmmio, chunk) == 0;
}

} // namespace zebavi
