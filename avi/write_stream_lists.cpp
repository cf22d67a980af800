// Stream definitions of a created file: one stream list per stream inside
// hdrl, each holding the host's stream header and formats unchanged.
//
//   offset  size    content
//   0       12      "LIST", size (settled when the list is closed), "strl"
//   12      8 + h   "strh", h, the host's stream header (+ zero byte when h is odd)
//   then    8 + f   "strf", f, the host's format; one per AVIWRITESTREAMFORMAT
#include "avi/entry_points.h"
#include "platform/riff/chunk_write.h"

namespace zebavi::avi {

std::uint16_t CreateStream(AVIFILEREC* file, const void* streamHeader, std::int32_t size) noexcept {
    // A file opened for reading stays in AVISTATE_HEADER; a stream list begun
    // at its current position would overwrite whatever lies there.
    if (!CreatesFile(file->dwOpenFlags)) return 0;
    if (file->wState == AVISTATE_MOVIE) return 0;
    // A negative size would pass the count test below as -1 and leave a
    // header chunk that claims 4 GiB; bytes that are not there would leave
    // half a stream list. Both are refused before anything is written.
    if (size < 0 || (streamHeader == nullptr && size != 0)) return 0;
    HMMIO hmmio = file->hmmioFile;
    if (file->wState == AVISTATE_STREAMLIST && mmioAscend(hmmio, &file->ckStreamList, 0) != 0)
        return 0; // end strl
    file->ckStreamList.cksize = 0;
    file->ckStreamList.fccType = FOURCC_strl;
    if (mmioCreateChunk(hmmio, &file->ckStreamList, MMIO_CREATELIST) != 0) return 0;
    MMCKINFO strh{}; // declared size 0, settled when it is closed
    strh.ckid = FOURCC_strh;
    if (!RiffWriteChunk(hmmio, &strh, streamHeader, size)) return 0;
    file->wState = AVISTATE_STREAMLIST;
    return ++file->wStreamCount;
}

WriteOutcome WriteStreamFormat(AVIFILEREC* file, const void* format, std::int32_t size) noexcept {
    if (file->wState != AVISTATE_STREAMLIST) return WriteOutcome::kWrongState;
    if (size < 0 || (format == nullptr && size != 0)) return WriteOutcome::kFailed;
    MMCKINFO strf{};
    strf.ckid = FOURCC_strf;
    strf.cksize = static_cast<std::uint32_t>(size);
    return RiffWriteChunk(file->hmmioFile, &strf, format, size) ? WriteOutcome::kOk
                                                                : WriteOutcome::kFailed;
}

} // namespace zebavi::avi
