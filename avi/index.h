// The chunk index: one entry per chunk of the movie list, in file order.
//
// In memory (a locked global block, entry i at byte 16 i) and in the idx1
// chunk (id "idx1", size 16 N, then the N entries, little-endian):
//
//   offset  size  field          in memory              in idx1
//   0       4     ckid           chunk id; "rec " for a record
//   4       4     dwFlags        AVIIF_LIST for a record; 0 otherwise (loaded flags kept)
//   8       4     dwChunkOffset  absolute header offset  relative to the movi type
//   12      4     dwChunkLength  the chunk's cksize
//
// Lookups give exactly the entries that a scan from the first entry gives, but
// through per-prefix and per-id position tables built on first use and kept
// up to date by IndexAppend, so reading a stream in order costs O(1) a chunk.
#pragma once

#include <cstdint>

#include "avi/file_record.h"

namespace zebavi::avi {

struct AVIINDEXENTRY {
    FOURCC ckid;
    std::uint32_t dwFlags;
    std::uint32_t dwChunkOffset;
    std::uint32_t dwChunkLength;
};
static_assert(sizeof(AVIINDEXENTRY) == 16);

inline constexpr std::uint32_t kIndexGrowth = 256; // entries added per growth step

// Results are true for success unless said otherwise.
[[nodiscard]] bool IndexCreate(AVIFILEREC* file) noexcept;
// Bit 0 of flags takes the chunk's list type as the entry's id.
[[nodiscard]] bool IndexAppend(AVIFILEREC* file, const MMCKINFO* chunk,
                               std::uint32_t flags) noexcept;
// The idx1 chunk's data lies at the current position.
[[nodiscard]] bool IndexLoad(AVIFILEREC* file, const MMCKINFO* idx1) noexcept;
[[nodiscard]] bool IndexRebuild(AVIFILEREC* file) noexcept;
// Writes idx1 at the current position (just after the closed movi list).
[[nodiscard]] bool IndexWrite(AVIFILEREC* file) noexcept;
// Unlocks and frees the index block and the lookup tables.
void IndexFree(AVIFILEREC* file) noexcept;

// The n-th entry (from 0) whose id begins with the reading-side prefix of the
// stream; null places are skipped. False when there is none (nothing written).
[[nodiscard]] bool IndexFindByStream(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                                     std::int32_t* length, std::uint32_t* flags,
                                     std::uint16_t* kind, std::uint32_t* offset) noexcept;
// Absolute offset of the n-th entry (from 0) with exactly this id, or -1.
[[nodiscard]] std::int32_t IndexFindById(AVIFILEREC* file, std::uint16_t n, FOURCC id) noexcept;

} // namespace zebavi::avi
