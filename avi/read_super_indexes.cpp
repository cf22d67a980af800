// Super indexes: one "indx" chunk in each stream list of the header list.
//
//   LIST "hdrl"
//     LIST "strl"  (stream n: its chunks are "nn..", its standard indexes "ixnn")
//       "strh"     dwFlags at offset 8; 0x00010000 announces palette changes
//       "indx"     the super index:
//
//   offset  size  field
//   0       2     wLongsPerEntry  4
//   2       1     bIndexSubType   0, or 2 for an index of field indexes
//   3       1     bIndexType      0: an index of indexes
//   4       4     nEntriesInUse
//   8       4     dwChunkId       the stream's chunk id ("00dc"); its first two characters count
//   12      12    reserved
//   24      16 n  qwOffset (8): the ix## chunk's header; dwSize (4): its bytes, the
//                 header included, which bound its entries; dwDuration (4)
//
// A super index is sound when it has this shape, its entries fit in the
// chunk and its chunk id names the stream; its entries are only places to
// look, each checked where it is read (read_later_forms.cpp).
#include "avi/read_super_indexes.h"

#include <algorithm>
#include <new>

namespace zebavi::avi {

namespace {

constexpr FOURCC FOURCC_indx = MakeFourCC("indx");
constexpr std::uint32_t kHeaderBytes = 24;
constexpr std::uint32_t kEntryBytes = 16;
constexpr std::uint32_t kPaletteChanges = 0x00010000; // AVISF_VIDEO_PALCHANGES

struct StreamList {
    bool hasIndex = false;
    MMCKINFO64 index{};
    bool paletteChanges = false;
};

// The header list's chunks lie far from where the open has read last: each
// is read on its own (mmioReadAt64), not through the buffer window.
bool ReadAt(HMMIO hmmio, std::uint64_t offset, void* out, std::int32_t count) noexcept {
    return mmioReadAt64(hmmio, static_cast<std::int64_t>(offset), out, count) == count;
}

// The first chunk with `id` (a LIST of `type` when type is not 0) among the
// children in [begin, end), from `begin` on.
bool FindChild(HMMIO hmmio, std::uint64_t begin, std::uint64_t end, FOURCC id, FOURCC type,
               MMCKINFO64* found) noexcept {
    for (std::uint64_t at = begin; at + 8 <= end; at = ChunkEnd64(*found)) {
        if (mmioPeek64(hmmio, static_cast<std::int64_t>(at), found) != 0) return false;
        if (found->ckid == id && (type == 0 || found->fccType == type)) return true;
    }
    return false;
}

std::uint64_t End(const MMCKINFO64& list) noexcept {
    return list.qwDataOffset + list.cksize;
}

StreamList ReadStreamList(HMMIO hmmio, const MMCKINFO64& strl) noexcept {
    StreamList list;
    MMCKINFO64 chunk{};
    for (std::uint64_t at = strl.qwDataOffset + 4;
         at + 8 <= End(strl) && mmioPeek64(hmmio, static_cast<std::int64_t>(at), &chunk) == 0;
         at = ChunkEnd64(chunk)) {
        std::uint8_t head[12];
        if (chunk.ckid == FOURCC_strh && chunk.cksize >= 12 &&
            ReadAt(hmmio, chunk.qwDataOffset, head, 12))
            list.paletteChanges = (GetLE32(head + 8) & kPaletteChanges) != 0;
        if (chunk.ckid == FOURCC_indx && !list.hasIndex) {
            list.hasIndex = true;
            list.index = chunk;
        }
    }
    return list;
}

// Adds the entries of one stream's super index; false when it is not sound.
// Throws bad_alloc.
bool AddEntries(HMMIO hmmio, const StreamList& list, std::uint16_t stream, std::uint64_t fileSize,
                SuperIndexes* out) {
    const std::uint16_t prefix = ReadingStreamPrefix(stream);
    const MMCKINFO64& indx = list.index;
    std::uint8_t head[kHeaderBytes];
    if (indx.cksize < kHeaderBytes || !ReadAt(hmmio, indx.qwDataOffset, head, kHeaderBytes))
        return false;
    const std::uint32_t count = GetLE32(head + 4);
    if (GetLE16(head) != 4 || head[3] != 0 || (GetLE32(head + 8) & 0xFFFF) != prefix ||
        count > (indx.cksize - kHeaderBytes) / kEntryBytes)
        return false;
    constexpr std::uint32_t kPerPiece = 512;
    std::uint8_t piece[kPerPiece * kEntryBytes];
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(kPerPiece, count - done);
        const std::uint64_t at =
            indx.qwDataOffset + kHeaderBytes + std::uint64_t{done} * kEntryBytes;
        if (!ReadAt(hmmio, at, piece, static_cast<std::int32_t>(n * kEntryBytes))) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint64_t offset = GetLE64(piece + k * kEntryBytes);
            const std::uint32_t bytes = GetLE32(piece + k * kEntryBytes + 8);
            if (offset < fileSize) {
                out->refs.push_back({offset, stream, prefix, list.paletteChanges});
                if (bytes >= 8 + kHeaderBytes) out->entryBound += (bytes - 8 - kHeaderBytes) / 8;
            } else
                out->incomplete.set(stream);
        }
        done += n;
    }
    return true;
}

} // namespace

bool ReadSuperIndexes(AVIFILEREC* file, SuperIndexes* out) noexcept {
    HMMIO hmmio = file->hmmioFile;
    const auto fileSize = static_cast<std::uint64_t>(mmioFileSize(hmmio));
    const std::uint64_t formEnd = std::uint64_t{file->ckRiff.dwDataOffset} + file->ckRiff.cksize;
    MMCKINFO64 hdrl{};
    if (!FindChild(hmmio, std::uint64_t{file->ckRiff.dwDataOffset} + 4, formEnd, FOURCC_LIST,
                   FOURCC_hdrl, &hdrl))
        return true;
    bool everyStream = true;
    std::uint16_t streams = 0;
    try {
        MMCKINFO64 strl{};
        for (std::uint64_t at = hdrl.qwDataOffset + 4;
             streams < kMaxOdmlStreams &&
             FindChild(hmmio, at, End(hdrl), FOURCC_LIST, FOURCC_strl, &strl);
             at = ChunkEnd64(strl), ++streams) {
            const StreamList list = ReadStreamList(hmmio, strl);
            everyStream =
                everyStream && list.hasIndex && AddEntries(hmmio, list, streams, fileSize, out);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::sort(
        out->refs.begin(), out->refs.end(),
        [](const StandardIndexRef& a, const StandardIndexRef& b) { return a.offset < b.offset; });
    out->streams = streams;
    out->everyStream = everyStream && streams > 0;
    return true;
}

} // namespace zebavi::avi
