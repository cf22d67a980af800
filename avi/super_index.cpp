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
//   24      16 n  qwOffset (8): the ix## chunk's header; dwSize (4); dwDuration (4)
//
// A super index is sound when it has this shape, its entries fit in the
// chunk and its chunk id names the stream; its entries are only places to
// look, each checked where it is read (odml_index.cpp).
#include "avi/super_index.h"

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

StreamList ReadStreamList(HMMIO hmmio, const MMCKINFO64& strl) noexcept {
    StreamList list;
    MMCKINFO64 chunk{};
    while (mmioDescend64(hmmio, &chunk, &strl, 0) == 0) {
        if (chunk.ckid == FOURCC_strh && chunk.cksize >= 12) {
            std::uint8_t head[12];
            if (mmioRead(hmmio, head, 12) == 12)
                list.paletteChanges = (GetLE32(head + 8) & kPaletteChanges) != 0;
        } else if (chunk.ckid == FOURCC_indx && !list.hasIndex) {
            list.hasIndex = true;
            list.index = chunk;
        }
        (void)mmioAscend64(hmmio, &chunk);
    }
    return list;
}

// Adds the entries of one stream's super index; false when it is not sound.
// Throws bad_alloc.
bool AddEntries(HMMIO hmmio, const StreamList& list, std::uint16_t stream, std::uint64_t after,
                std::uint64_t fileSize, std::vector<StandardIndexRef>* refs) {
    const std::uint16_t prefix = ReadingStreamPrefix(stream);
    const MMCKINFO64& indx = list.index;
    std::uint8_t head[kHeaderBytes];
    if (indx.cksize < kHeaderBytes ||
        mmioSeek64(hmmio, static_cast<std::int64_t>(indx.qwDataOffset), MMIO_SEEK_SET) < 0 ||
        mmioRead(hmmio, head, kHeaderBytes) != static_cast<std::int32_t>(kHeaderBytes))
        return false;
    const std::uint32_t count = GetLE32(head + 4);
    if (GetLE16(head) != 4 || head[3] != 0 || (GetLE32(head + 8) & 0xFFFF) != prefix ||
        count > (indx.cksize - kHeaderBytes) / kEntryBytes)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t entry[kEntryBytes];
        if (mmioRead(hmmio, entry, kEntryBytes) != static_cast<std::int32_t>(kEntryBytes))
            return false;
        const std::uint64_t offset = GetLE64(entry);
        if (offset >= after && offset < fileSize)
            refs->push_back({offset, stream, prefix, list.paletteChanges});
    }
    return true;
}

} // namespace

bool ReadSuperIndexes(AVIFILEREC* file, std::uint64_t after, SuperIndexes* out) noexcept {
    HMMIO hmmio = file->hmmioFile;
    const auto fileSize = static_cast<std::uint64_t>(mmioFileSize(hmmio));
    MMCKINFO64 form{};
    form.qwDataOffset = file->ckRiff.dwDataOffset;
    form.cksize = file->ckRiff.cksize;
    MMCKINFO64 hdrl{};
    hdrl.fccType = FOURCC_hdrl;
    if (mmioSeek64(hmmio, std::int64_t{file->ckRiff.dwDataOffset} + 4, MMIO_SEEK_SET) < 0 ||
        mmioDescend64(hmmio, &hdrl, &form, MMIO_FINDLIST) != 0)
        return true;
    bool everyStream = true;
    std::uint16_t streams = 0;
    try {
        for (; streams < kMaxOdmlStreams; ++streams) {
            MMCKINFO64 strl{};
            strl.fccType = FOURCC_strl;
            if (mmioDescend64(hmmio, &strl, &hdrl, MMIO_FINDLIST) != 0) break;
            const StreamList list = ReadStreamList(hmmio, strl);
            everyStream = everyStream && list.hasIndex &&
                          AddEntries(hmmio, list, streams, after, fileSize, &out->refs);
            (void)mmioAscend64(hmmio, &strl);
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
