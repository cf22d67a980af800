// Stream descriptions: strh, strf and strd of the n-th strl list in hdrl.
//
//   RIFF "AVI "
//     LIST "hdrl"
//       "avih"                main header
//       LIST "strl"           stream 0
//         "strh"              stream header; at most its first 48 bytes are returned
//         "strf"              stream format; required
//         "strd"              extra stream data; optional
//       LIST "strl"           stream 1 ...
//
// Other chunks between the stream lists, and between strh, strf and strd,
// are passed over by the chunk searches.
#include "avi/entry_points.h"
#include "avi/read_exactly.h"

namespace zebavi::avi {

namespace {

constexpr std::uint32_t kMaxStreamHeaderBytes = 48;

// Searches the current stream list, from the current position, for a chunk.
bool FindInStreamList(AVIFILEREC* file, FOURCC id, MMCKINFO* chunk) noexcept {
    *chunk = MMCKINFO{};
    chunk->ckid = id;
    return mmioDescend(file->hmmioFile, chunk, &file->ckStreamList, MMIO_FINDCHUNK) == 0;
}

// Reads the first count bytes of the strf or strd chunk of stream n.
ReadOutcome ReadStreamChunk(AVIFILEREC* file, std::uint16_t n, FOURCC id, void* buffer,
                            std::int32_t count) noexcept {
    const ReadOutcome found = FindStreamList(file, n);
    if (found != ReadOutcome::kOk) return found;
    MMCKINFO chunk;
    if (!FindInStreamList(file, id, &chunk)) return ReadOutcome::kNotFound;
    // The chunk's size does not limit the read: a larger count reads on.
    return ReadExactly(file->hmmioFile, buffer, count) ? ReadOutcome::kOk : ReadOutcome::kShort;
}

} // namespace

ReadOutcome FindStreamList(AVIFILEREC* file, std::uint16_t n) noexcept {
    // A search here would overwrite the chunk records of the open lists.
    if (IsBeingWritten(file)) return ReadOutcome::kNotFound;
    HMMIO hmmio = file->hmmioFile;
    file->ckList.fccType = FOURCC_hdrl;
    (void)mmioSeek(hmmio, static_cast<std::int32_t>(file->ckRiff.dwDataOffset + 4), MMIO_SEEK_SET);
    if (mmioDescend(hmmio, &file->ckList, &file->ckRiff, MMIO_FINDLIST) != 0)
        return ReadOutcome::kNotFound;
    file->ckStreamList.fccType = FOURCC_strl;
    if (mmioDescend(hmmio, &file->ckStreamList, &file->ckList, MMIO_FINDLIST) != 0)
        return ReadOutcome::kNotFound;
    for (std::uint16_t i = 0; i < n; ++i) {
        (void)mmioAscend(hmmio, &file->ckStreamList, 0);
        if (mmioDescend(hmmio, &file->ckStreamList, &file->ckList, MMIO_FINDLIST) != 0)
            return ReadOutcome::kNotFound;
    }
    return ReadOutcome::kOk;
}

ReadOutcome GetStreamHeader(AVIFILEREC* file, std::uint16_t stream, void* header,
                            std::int32_t* headerSize, std::int32_t* formatSize,
                            std::int32_t* extraSize) noexcept {
    const ReadOutcome found = FindStreamList(file, stream);
    if (found != ReadOutcome::kOk) return found;
    HMMIO hmmio = file->hmmioFile;

    // strh, strf and strd are each searched from where the one before ended.
    MMCKINFO chunk;
    if (!FindInStreamList(file, FOURCC_strh, &chunk)) return ReadOutcome::kNotFound;
    const std::uint32_t size =
        chunk.cksize > kMaxStreamHeaderBytes ? kMaxStreamHeaderBytes : chunk.cksize;
    const auto count = static_cast<std::int32_t>(size);
    *headerSize = count;
    if (mmioRead(hmmio, header, count) != count) return ReadOutcome::kShort;
    (void)mmioAscend(hmmio, &chunk, 0); // end strh

    if (!FindInStreamList(file, FOURCC_strf, &chunk)) return ReadOutcome::kNotFound;
    *formatSize = static_cast<std::int32_t>(chunk.cksize);
    (void)mmioAscend(hmmio, &chunk, 0); // end strf

    *extraSize =
        FindInStreamList(file, FOURCC_strd, &chunk) ? static_cast<std::int32_t>(chunk.cksize) : 0;
    return ReadOutcome::kOk;
}

ReadOutcome GetStreamFormat(AVIFILEREC* file, std::uint16_t stream, void* buffer,
                            std::int32_t count) noexcept {
    return ReadStreamChunk(file, stream, FOURCC_strf, buffer, count);
}

ReadOutcome GetStreamData(AVIFILEREC* file, std::uint16_t stream, void* buffer,
                          std::int32_t count) noexcept {
    return ReadStreamChunk(file, stream, FOURCC_strd, buffer, count);
}

} // namespace zebavi::avi
