// Movie data of a created file: the end of the header part, the movi list,
// data chunks and "rec " records, each with its index entries. A file that
// grows past the first form's limit goes on in later forms
// (write_later_forms.cpp).
//
// File layout from the end of hdrl (P, even):
//
//   offset  size      content
//   P       8         "JUNK", M - P - 8; then that many zero bytes
//   M       12        "LIST", size (settled at close), "movi"; M = 2036 when P <= 2028,
//                     else the smallest 2048 k - 12 with room for the JUNK header
//   M + 12  ...       data chunks and records; the first at a multiple of 2048
//
// A data chunk: "0", (0x2F + stream) mod 256, the two kind characters, size,
// the host's bytes, a zero byte when the size is odd. A record:
//
//   0       4         "LIST"
//   4       4         S + 4 (S declared when begun, settled when closed)
//   8       4         "rec "
//   12      ...       the non-empty parts as data chunks
//   then    8 + J     aligned records only, J != 0: "JUNK", J, J zero bytes
#include <cstring>

#include <zebavi40.h>

#include "avi/entry_points.h"
#include "avi/index.h"
#include "avi/write_later_forms.h"
#include "platform/riff/chunk_write.h"

namespace zebavi::avi {

namespace {

constexpr std::uint32_t kBlock = 2048;              // the first movie chunk lies on this boundary
constexpr std::uint32_t kMoviHeader = 2036;         // the movi list header when the headers fit
constexpr std::int64_t kPositionLimit = 0x7FFFFFFF; // positions are signed 32-bit

// A JUNK chunk of `size` zero bytes at the current position: the fill covers
// zeros, never what an earlier file left there. No fill is longer than one block.
bool WriteJunk(HMMIO hmmio, std::uint32_t size) noexcept {
    static const unsigned char zeros[kBlock] = {};
    if (size > kBlock) return false;
    MMCKINFO64 junk{};
    junk.ckid = FOURCC_JUNK;
    junk.cksize = size;
    return RiffWriteChunk64(hmmio, &junk, zeros, static_cast<std::int32_t>(size));
}

// Where the movi list header goes for headers that end at `end`: 2036, or
// for longer headers the next position 12 bytes before a block boundary that
// leaves room for the JUNK header.
std::uint32_t MoviHeaderOffset(std::uint32_t end) noexcept {
    if (end + 8 <= kMoviHeader) return kMoviHeader;
    const std::uint64_t blocks = (std::uint64_t{end} + 8 + 12 + kBlock - 1) / kBlock;
    return static_cast<std::uint32_t>(blocks * kBlock - 12);
}

bool WriteDataChunk(AVIFILEREC* file, std::uint16_t stream, std::uint16_t kind, const void* data,
                    std::int32_t size) noexcept {
    MMCKINFO64 chunk{};
    chunk.ckid = WritingChunkId(stream, kind);
    chunk.cksize = static_cast<std::uint32_t>(size);
    return RiffWriteChunk64(file->hmmioFile, &chunk, data, size) &&
           IndexAppendAt(file, chunk.ckid, 0, chunk.qwDataOffset - 8, chunk.cksize);
}

// True when size bytes can be taken from data: a size that is not negative,
// and data unless the size is 0. Checked before anything is written, so a
// refused call leaves the file and the index as they were.
bool HasData(const void* data, std::int32_t size) noexcept {
    return size >= 0 && (data != nullptr || size == 0);
}

// 8 + size + fill byte, for a part that is written.
std::uint64_t PartSize(std::int32_t size) noexcept {
    if (size == 0) return 0;
    const auto bytes = static_cast<std::uint64_t>(size);
    return 8 + bytes + (bytes & 1);
}

// The JUNK size that makes a record of declared size S occupy a multiple of
// 2048 bytes, or 0 when it already does (32-bit arithmetic, as stored).
std::uint32_t AlignmentFill(std::uint32_t s) noexcept {
    if ((s + 12) % kBlock == 0) return 0;
    return ((s + 20) & ~(kBlock - 1)) - s + 2028;
}

// Starts the movie data from AVISTATE_STREAMLIST; refused in AVISTATE_HEADER.
WriteOutcome EnterMovie(AVIFILEREC* file) noexcept {
    if (file->wState == AVISTATE_HEADER) return WriteOutcome::kWrongState;
    if (file->wState == AVISTATE_STREAMLIST && !BeginMovieData(file)) return WriteOutcome::kFailed;
    return WriteOutcome::kOk;
}

} // namespace

bool BeginMovieData(AVIFILEREC* file) noexcept {
    if (file->wState == AVISTATE_MOVIE) return true;
    HMMIO hmmio = file->hmmioFile;
    if (file->wState == AVISTATE_STREAMLIST && mmioAscend(hmmio, &file->ckStreamList, 0) != 0)
        return false;                                           // end strl
    if (mmioAscend(hmmio, &file->ckList, 0) != 0) return false; // end hdrl
    const std::int32_t end = mmioSeek(hmmio, 0, MMIO_SEEK_CUR);
    if (end < 0) return false;
    const std::uint32_t movi = MoviHeaderOffset(static_cast<std::uint32_t>(end));
    if (movi + 12 > kPositionLimit) return false;
    if (!WriteJunk(hmmio, movi - static_cast<std::uint32_t>(end) - 8)) return false;
    MMCKINFO list = file->ckList;
    list.cksize = 0;
    list.fccType = FOURCC_movi;
    if (mmioCreateChunk(hmmio, &list, MMIO_CREATELIST) != 0) return false;
    file->ckList = list;
    file->dwMoviOffset = list.dwDataOffset;
    file->wState = AVISTATE_MOVIE;
    return FormsBegin(file);
}

WriteOutcome WriteToStream(AVIFILEREC* file, std::uint16_t stream, std::uint16_t kind,
                           const void* data, std::int32_t size) noexcept {
    if (file->wState == AVISTATE_HEADER) return WriteOutcome::kWrongState;
    // A size of -1 would pass the count test as written and settle the chunk
    // at 0; data that is not there would leave a chunk header behind.
    if (!HasData(data, size)) return WriteOutcome::kFailed;
    if (const WriteOutcome entered = EnterMovie(file); entered != WriteOutcome::kOk) return entered;
    const ChunkKind part{stream, kind};
    if (!FormsMakeRoom(file, PartSize(size) + (size == 0 ? 8 : 0), &part, 1, 0))
        return WriteOutcome::kFailed;
    if (!WriteDataChunk(file, stream, kind, data, size)) return WriteOutcome::kFailed;
    FormsWritten(file);
    return WriteOutcome::kOk;
}

WriteOutcome WriteRecord(AVIFILEREC* file, std::uint16_t stream1, std::uint16_t kind1,
                         const void* data1, std::int32_t size1, std::uint16_t stream2,
                         std::uint16_t kind2, const void* data2, std::int32_t size2) noexcept {
    if (file->wState == AVISTATE_HEADER) return WriteOutcome::kWrongState;
    if (!HasData(data1, size1) || !HasData(data2, size2)) return WriteOutcome::kFailed;
    // A record larger than any form could never be written (FormsMakeRoom
    // refuses it); its declared size would also wrap in 32 bits.
    if (PartSize(size1) + PartSize(size2) + 12 + 2 * kBlock > 0xFFFFFFFFu)
        return WriteOutcome::kFailed;
    if (const WriteOutcome entered = EnterMovie(file); entered != WriteOutcome::kOk) return entered;

    HMMIO hmmio = file->hmmioFile;
    MMCKINFO64 record{};
    std::uint32_t fill = 0;
    auto declared = static_cast<std::uint32_t>(PartSize(size1) + PartSize(size2));
    // No function sets fAlignRecords: AVIOPEN leaves it 0, as the layout of
    // records in the format asks. The aligned layout stays written out and
    // tested (the tests set the flag in the file record) so that its
    // arithmetic is right the day a host is given a way to ask for it.
    if (file->fInterleaved && file->fAlignRecords) {
        fill = AlignmentFill(declared);
        if (fill != 0) declared += fill + 8;
    }
    ChunkKind parts[2];
    std::size_t count = 0;
    if (size1 != 0) parts[count++] = {stream1, kind1};
    if (size2 != 0) parts[count++] = {stream2, kind2};
    const std::uint64_t bytes = (file->fInterleaved ? 12 : 0) + std::uint64_t{declared};
    if (!FormsMakeRoom(file, bytes, parts, count, file->fInterleaved ? 1 : 0))
        return WriteOutcome::kFailed;
    if (file->fInterleaved) {
        record.cksize = declared;
        record.fccType = FOURCC_rec;
        if (mmioCreateChunk64(hmmio, &record, MMIO_CREATELIST) != 0) return WriteOutcome::kFailed;
        if (!IndexAppendAt(file, FOURCC_rec, AVIIF_LIST, record.qwDataOffset - 8, declared))
            return WriteOutcome::kFailed;
    }
    if (size1 != 0 && !WriteDataChunk(file, stream1, kind1, data1, size1))
        return WriteOutcome::kFailed;
    if (size2 != 0 && !WriteDataChunk(file, stream2, kind2, data2, size2))
        return WriteOutcome::kFailed;
    if (file->fInterleaved) {
        if (fill != 0 && !WriteJunk(hmmio, fill)) return WriteOutcome::kFailed;
        if (mmioAscendCreated64(hmmio, &record) != 0) return WriteOutcome::kFailed; // end rec
    }
    FormsWritten(file);
    return WriteOutcome::kOk;
}

} // namespace zebavi::avi
