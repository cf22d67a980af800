// In-place updates of a finished file's headers: the first bytes of avih,
// or of the strh or strf chunk of one stream list, overwritten without
// changing any chunk's size. Each call walks from the start of the file with
// its own chunk records and restores the file position on every way out.
//
//   RIFF "AVI "
//     LIST "hdrl"
//       "avih"                  AVIUPDATEFILEHEADER
//       LIST "strl" (stream 1)  "strh": AVIUPDATESTREAMHEADER, "strf": AVIUPDATESTREAMFORMAT
//       LIST "strl" (stream 2)  ...
#include "avi/entry_points.h"
#include "avi/position_guard.h"

namespace zebavi::avi {

namespace {

// Searches forward from the current position, without a parent: only the end
// of the file stops the search.
bool Find(HMMIO hmmio, MMCKINFO* chunk, unsigned flags) noexcept {
    return mmioDescend(hmmio, chunk, nullptr, flags) == 0;
}

// From the start of the file to the inside of the hdrl list.
bool FindHeaderList(HMMIO hmmio) noexcept {
    if (mmioSeek(hmmio, 0, MMIO_SEEK_SET) != 0) return false;
    MMCKINFO riff{};
    riff.fccType = FOURCC_AVI;
    if (!Find(hmmio, &riff, MMIO_FINDRIFF)) return false;
    MMCKINFO hdrl{};
    hdrl.fccType = FOURCC_hdrl;
    return Find(hmmio, &hdrl, MMIO_FINDLIST);
}

// Overwrites the first count bytes of the chunk at whose data the position
// lies; the count may not exceed the chunk's size.
bool Overwrite(HMMIO hmmio, const MMCKINFO& chunk, const void* buffer,
               std::int32_t count) noexcept {
    // A negative count would pass against a size of 0xFFFFFFFF and then match
    // the -1 of a failed write.
    if (count < 0 || static_cast<std::uint32_t>(count) > chunk.cksize) return false;
    return mmioWrite(hmmio, buffer, count) == count;
}

// The chunk `id` of the stream-th stream list (from 1).
bool UpdateStreamChunk(AVIFILEREC* file, std::uint16_t stream, FOURCC id, const void* buffer,
                       std::int32_t count) noexcept {
    HMMIO hmmio = file->hmmioFile;
    PositionGuard restore(hmmio);
    if (!FindHeaderList(hmmio)) return false;
    MMCKINFO strl{};
    strl.fccType = FOURCC_strl;
    if (!Find(hmmio, &strl, MMIO_FINDLIST)) return false;
    // Stream 0 wraps to 65535 and runs out of stream lists.
    for (auto n = static_cast<std::uint16_t>(stream - 1); n != 0; --n) {
        if (mmioAscend(hmmio, &strl, 0) != 0) return false; // end strl
        if (!Find(hmmio, &strl, MMIO_FINDLIST)) return false;
    }
    MMCKINFO chunk{};
    chunk.ckid = id;
    if (!Find(hmmio, &chunk, MMIO_FINDCHUNK)) return false;
    return Overwrite(hmmio, chunk, buffer, count);
}

} // namespace

bool UpdateFileHeader(AVIFILEREC* file, const void* buffer, std::int32_t count) noexcept {
    HMMIO hmmio = file->hmmioFile;
    PositionGuard restore(hmmio);
    if (!FindHeaderList(hmmio)) return false;
    MMCKINFO avih{};
    avih.ckid = FOURCC_avih;
    if (!Find(hmmio, &avih, MMIO_FINDCHUNK)) return false;
    return Overwrite(hmmio, avih, buffer, count);
}

bool UpdateStreamHeader(AVIFILEREC* file, std::uint16_t stream, const void* buffer,
                        std::int32_t count) noexcept {
    return UpdateStreamChunk(file, stream, FOURCC_strh, buffer, count);
}

bool UpdateStreamFormat(AVIFILEREC* file, std::uint16_t stream, const void* buffer,
                        std::int32_t count) noexcept {
    return UpdateStreamChunk(file, stream, FOURCC_strf, buffer, count);
}

} // namespace zebavi::avi
