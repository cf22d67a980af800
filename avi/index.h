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
// Entries of the forms after the first (RIFF "AVIX", read_later_forms.h) follow
// those of the first form. Their offsets may pass 4 GiB: an entry holds the
// low 32 bits, and the record's IndexOffsets the high ones.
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
// The most entries an index holds: its block's size is 32-bit.
inline constexpr std::uint32_t kMaxIndexEntries = 0xFFFFFFFFu / sizeof(AVIINDEXENTRY);

// Results are true for success unless said otherwise.
[[nodiscard]] bool IndexCreate(AVIFILEREC* file) noexcept;
// Bit 0 of flags takes the chunk's list type as the entry's id.
[[nodiscard]] bool IndexAppend(AVIFILEREC* file, const MMCKINFO* chunk,
                               std::uint32_t flags) noexcept;
// Appends one entry at an absolute offset of any size.
[[nodiscard]] bool IndexAppendAt(AVIFILEREC* file, FOURCC id, std::uint32_t flags,
                                 std::uint64_t offset, std::uint32_t length) noexcept;
// Appends an entry (flags 0) for each chunk a walk found, as IndexAppendAt
// one after the other would: an entry that cannot be had is left out and
// the next ones are still tried. Room is taken `growth` entries ahead.
void IndexAppendChunks(AVIFILEREC* file, const ChunkHeader* chunks, std::size_t count,
                       std::uint32_t growth) noexcept;
// Room for `extra` entries after the last, taken in one step and left unset
// (the caller writes them before taking them in); false when the
// block cannot grow that far.
[[nodiscard]] bool IndexReserve(AVIFILEREC* file, std::uint32_t extra) noexcept;
// Takes in the `added` entries that were written after the last one, with
// offsets relative to `base`: makes the offsets absolute. Room for them was
// had with IndexReserve.
[[nodiscard]] bool IndexTakeAdded(AVIFILEREC* file, std::uint32_t added,
                                  std::uint64_t base) noexcept;
// Loads the idx1 chunk found by a descent (anywhere in a first form of any
// size), into a block with room for `room` more entries after them (what
// later forms will add), left unset.
[[nodiscard]] bool IndexLoad(AVIFILEREC* file, const MMCKINFO64& idx1,
                             std::uint32_t room = 0) noexcept;
// index_walk.cpp: the first form's movie list walked.
[[nodiscard]] bool IndexRebuild(AVIFILEREC* file) noexcept;
// Appends an entry for every chunk of the movie list, and of each record in
// it, from the current position (the list's first child) in file order.
// Strict (the first form): a record inside a record, or an empty one, fails
// the walk; otherwise such a record ends it, keeping what was found.
[[nodiscard]] bool IndexWalkMovieList(AVIFILEREC* file, const MMCKINFO64& movi,
                                      bool strict) noexcept;
// Writes idx1 at the current position (just after the closed movi list).
[[nodiscard]] bool IndexWrite(AVIFILEREC* file) noexcept;
// The same for the first form of a file that goes on in later forms: every
// entry so far, the index keeping its absolute offsets.
[[nodiscard]] bool IndexWriteFirstForm(AVIFILEREC* file) noexcept;
// Unlocks and frees the index block and the lookup tables.
void IndexFree(AVIFILEREC* file) noexcept;

// The n-th entry (from 0) whose id begins with the reading-side prefix of the
// stream; null places are skipped. False when there is none (nothing written).
[[nodiscard]] bool IndexFindByStream(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                                     std::int32_t* length, std::uint32_t* flags,
                                     std::uint16_t* kind, std::uint32_t* offset) noexcept;
// Absolute offset of the n-th entry (from 0) with exactly this id, or -1.
[[nodiscard]] std::int32_t IndexFindById(AVIFILEREC* file, std::uint16_t n, FOURCC id) noexcept;

// The same lookups with whole 64-bit offsets, for the reading path (the two
// above give the entry's 32-bit field).
[[nodiscard]] bool IndexFindByStream64(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                                       std::int32_t* length, std::uint32_t* flags,
                                       std::uint16_t* kind, std::uint64_t* offset) noexcept;
[[nodiscard]] std::int64_t IndexFindById64(AVIFILEREC* file, std::uint16_t n, FOURCC id) noexcept;
// The absolute offset of entry `position`.
[[nodiscard]] std::uint64_t IndexEntryOffset(const AVIFILEREC* file,
                                             std::uint32_t position) noexcept;

} // namespace zebavi::avi
