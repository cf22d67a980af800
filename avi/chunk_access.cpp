// Data chunks through the chunk index: by stream and ordinal, and sound
// chunks by exact id.
//
// A data chunk in the movie list, as these functions reach it:
//
//   offset  size  field
//   0       2     stream characters: "%2.2ld" of the stream (AVIGETCHUNK), or
//                 '0' and 0x2F + stream (AVIGETSOUND, AVIUPDATESOUND)
//   2       2     kind ("dc", "wb", ...), low byte first
//   4       4     cksize
//   8       ...   data; one fill byte after odd data
//
// The index gives the absolute offset of the header (offset 0 above), which
// for a chunk of a later form may lie past 4 GiB.
#include "avi/entry_points.h"
#include "avi/index.h"
#include "avi/position_guard.h"

namespace zebavi::avi {

namespace {

// Positions the file at the data of the n-th chunk with the writing-side id
// of (stream, kind): at the index's offset, or the first chunk with that id
// after it when the index is not consistent with the file. False when there
// is none, or when count is larger than the chunk.
bool FindSoundChunk(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream, std::uint16_t kind,
                    std::int32_t count) noexcept {
    const FOURCC id = WritingChunkId(stream, kind);
    const std::int64_t offset = IndexFindById64(file, n, id);
    if (offset <= 0) return false;
    HMMIO hmmio = file->hmmioFile;
    // Past 2^31 - 1 the seek fails beyond the end of the file, and then
    // nothing is searched.
    if (mmioSeek64(hmmio, offset, MMIO_SEEK_SET) < 0) return false;
    MMCKINFO64 chunk{};
    chunk.ckid = id;
    if (mmioDescend64(hmmio, &chunk, nullptr, MMIO_FINDCHUNK) != 0) return false;
    // A negative count would pass against a size of 0xFFFFFFFF and then match
    // the -1 of a failed transfer.
    return count >= 0 && static_cast<std::uint32_t>(count) <= chunk.cksize;
}

} // namespace

bool GetChunkInfo(AVIFILEREC* file, std::uint16_t stream, std::int32_t n, std::int32_t* length,
                  std::uint32_t* flags, std::uint16_t* kind) noexcept {
    return IndexFindByStream(file, stream, n, length, flags, kind, nullptr);
}

ReadOutcome GetChunk(AVIFILEREC* file, std::uint16_t stream, std::int32_t n, void* buffer,
                     std::int32_t count) noexcept {
    std::uint16_t kind = 0;
    std::uint64_t offset = 0;
    if (IsBeingWritten(file) ||
        !IndexFindByStream64(file, stream, n, nullptr, nullptr, &kind, &offset))
        return ReadOutcome::kNotFound;
    const FOURCC expected = ReadingStreamPrefix(stream) | (static_cast<FOURCC>(kind) << 16);

    // An offset past 2^31 - 1 is reached inside the file only. The chunk's
    // size does not limit the read: a larger count reads on.
    const ChunkReadOutcome read = mmioReadChunk64(
        file->hmmioFile, static_cast<std::int64_t>(offset), expected, buffer, count);
    switch (read.result) {
    case ChunkReadResult::kCannotSeek:
        return ReadOutcome::kNotFound;
    case ChunkReadResult::kNoSuchChunk:
        return ReadOutcome::kMismatch;
    case ChunkReadResult::kRead:
        break;
    }
    return count >= 0 && read.count == count ? ReadOutcome::kOk : ReadOutcome::kShort;
}

bool GetSound(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream, std::uint16_t kind,
              void* buffer, std::int32_t count) noexcept {
    if (IsBeingWritten(file)) return false;
    const PositionGuard restore(file->hmmioFile);
    return FindSoundChunk(file, n, stream, kind, count) &&
           mmioRead(file->hmmioFile, buffer, count) == count;
}

bool UpdateSound(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream, std::uint16_t kind,
                 const void* buffer, std::int32_t count) noexcept {
    if (IsBeingWritten(file)) return false;
    const PositionGuard restore(file->hmmioFile);
    return FindSoundChunk(file, n, stream, kind, count) &&
           mmioWrite(file->hmmioFile, buffer, count) == count;
}

} // namespace zebavi::avi
