// The chunk index made by walking a movie list: the first form's when the
// file has no idx1 (IndexRebuild), and a later form's whose standard indexes
// are missing or refused (read_later_forms.cpp).
//
//   LIST "movi"
//     "00dc" ...               an entry each, in file order
//     LIST "rec " { chunks }   an entry for each chunk inside; none for the record
//                              (an empty one, size 4, adds none)
//     LIST other               one entry, with the id "LIST"
//
// The walk of a later form takes only what can be a chunk of a movie list
// (movie_chunk_ids.h) and ends at the first header that cannot, keeping
// what it found, as it does at the end of the file: a hole of zeros costs
// nothing.
#include <algorithm>

#include "avi/index.h"
#include "platform/base/movie_chunk_ids.h"

namespace zebavi::avi {

namespace {

bool IsRecord(const MMCKINFO64& chunk) noexcept {
    return chunk.ckid == FOURCC_LIST && chunk.fccType == FOURCC_rec;
}

constexpr std::size_t kBatch = 256;

// The index grows ahead of a walk by this many entries (256 KiB) at a time
// rather than by the usual step: few reallocations, and the block's new part
// is still in the cache when the entries land in it.
constexpr std::uint32_t kWalkGrowth = 16384;

// An entry for the chunk whose header is at `offset`; one that cannot be
// had is left out and the walk goes on.
void Take(AVIFILEREC* file, FOURCC id, std::uint64_t offset, std::uint32_t size) noexcept {
    const ChunkHeader chunk{id, size, offset};
    IndexAppendChunks(file, &chunk, 1, kWalkGrowth);
}

} // namespace

bool IndexRebuild(AVIFILEREC* file) noexcept {
    if (!IndexCreate(file)) return false;
    HMMIO hmmio = file->hmmioFile;
    (void)mmioSeek64(hmmio, std::int64_t{file->ckRiff.dwDataOffset} + 4, MMIO_SEEK_SET);
    // The search passes chunks that may end past 2^31: the 64-bit descent.
    const MMCKINFO64 riff = Wide(file->ckRiff);
    MMCKINFO64 movi{};
    movi.fccType = FOURCC_movi;
    if (mmioDescend64(hmmio, &movi, &riff, MMIO_FINDLIST) != 0) return false;
    return IndexWalkMovieList(file, movi, true);
}

bool IndexWalkMovieList(AVIFILEREC* file, const MMCKINFO64& movi, bool strict) noexcept {
    HMMIO hmmio = file->hmmioFile;
    MMCKINFO64 chunk{};
    MMCKINFO64 record{};
    bool inRecord = false;
    ChunkHeader batch[kBatch];
    for (;;) {
        const MMCKINFO64* parent = inRecord ? &record : &movi;
        // Plain chunks in batches; what ends a batch (a list, the end of the
        // parent) is then met by the descent below.
        for (;;) {
            const std::size_t found = mmioScanChunks64(hmmio, parent, batch, kBatch);
            std::size_t taken = found;
            if (!strict)
                taken = static_cast<std::size_t>(
                    std::find_if(batch, batch + found,
                                 [](const ChunkHeader& c) { return !CanBeMovieChunk(c.ckid); }) -
                    batch);
            IndexAppendChunks(file, batch, taken, kWalkGrowth);
            if (taken < found) return true; // not a chunk of a movie list: the end
            if (found < kBatch) break;
        }
        if (mmioDescend64(hmmio, &chunk, parent, 0) != 0) {
            if (!inRecord) return true; // end of the movie list
            (void)mmioAscend64(hmmio, &record);
            inRecord = false;
            continue;
        }
        if (IsRecord(chunk)) {
            if (inRecord) return !strict; // a record inside a record
            // A record with no room for a chunk (AVIWRITERECORD of two empty
            // parts writes one) holds no chunk: passed over.
            if (chunk.cksize < 4 + 8) {
                (void)mmioAscend64(hmmio, &chunk);
                continue;
            }
            inRecord = true;
            record = chunk;
            if (mmioDescend64(hmmio, &chunk, &record, 0) != 0) return !strict; // cut short
            if (IsRecord(chunk)) return !strict;
        }
        if (!strict && !CanBeMovieChunk(chunk.ckid)) return true; // another list, or RIFF
        Take(file, chunk.ckid, chunk.qwDataOffset - 8, chunk.cksize);
        (void)mmioAscend64(hmmio, &chunk);
    }
}

} // namespace zebavi::avi
