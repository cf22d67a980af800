// The forms after the first and their standard indexes.
//
//   RIFF "AVI "  LIST "hdrl" { ..., LIST "strl" { strh, strf, indx }, ... }
//                LIST "movi" { chunks..., ix00, ix01 }  idx1
//   RIFF "AVIX"  LIST "movi" { chunks..., ix00, ix01 }
//   RIFF "AVIX"  ...
//
// A form after the first (other chunks before its movie list are passed over):
//
//   offset  size  field
//   0       4     "RIFF"
//   4       4     size of what follows
//   8       4     "AVIX"
//   12      ...   LIST "movi"
//
// A standard index, "ix" and the stream's two digits: the chunks of one
// stream in one form (super indexes, which say where they are: super_index.cpp):
//
//   offset  size  field
//   0       2     wLongsPerEntry  2 (3 in a field index: the third long is passed over)
//   2       1     bIndexSubType   0 (1: field index)
//   3       1     bIndexType      1: an index of chunks
//   4       4     nEntriesInUse
//   8       4     dwChunkId       the chunks' id ("00dc")
//   12      8     qwBaseOffset
//   20      4     reserved
//   24      ...   per entry: dwOffset (4), the chunk's data at qwBaseOffset + dwOffset;
//                 dwSize (4), its size, bit 31 set when it is not a key frame
//
// The forms are visited in file order from the end of the first; other
// top-level chunks are passed over, and one that runs past the end of the
// file ends the visit, once what of it lies in the file is read. A form is
// read from the standard indexes that the super indexes place in it when
// every stream list has a sound super index, every stream has a standard
// index in the form (writers put one there even for no chunks), and each
// of them passes these checks:
//   - its chunk lies inside the form, has the id "ix" and the stream's
//     digits, the shape above, room for its entries and a dwChunkId of the
//     stream, and overlaps no other standard index;
//   - the chunk of every entry lies inside the form's movie list;
//   - the chunk at its first entry (in file order) carries the stream's
//     digits; for a stream with palette changes, whose "xxpc" chunks share
//     the index of its frames, every entry's does, and the ids are taken
//     from the file.
// Otherwise the form's movie list is walked, as the first form's is when
// there is no idx1. Either way each stream's chunks of the form are appended
// in file order (a standard index lists them so; one that does not is put in
// order), and the numbering of a stream's chunks follows that order.
// Whether the chunk at an entry carries the entry's whole id is checked
// where it is read (AVIGETCHUNK), as for idx1.
//
// Memory: standard indexes that do not overlap hold 8 bytes or more of the
// file per entry, so no index data makes more entries than the file has
// bytes / 8.
#include "avi/odml_index.h"

#include <algorithm>
#include <bitset>

#include <zebavi40.h>

#include "avi/index.h"
#include "avi/super_index.h"

namespace zebavi::avi {

namespace {

constexpr FOURCC FOURCC_AVIX = MakeFourCC("AVIX");
constexpr std::uint32_t kHeaderBytes = 24;
constexpr std::uint16_t kMaxLongs = 16; // longs per entry; 2 or 3 in practice
constexpr std::uint32_t kPiece = 8192;  // entry bytes read at a time
constexpr std::uint32_t kNotKey = 0x80000000u;

// Where a form's chunks may lie; every bound is inside the file.
struct Form {
    std::uint64_t header;    // offset of its "RIFF"
    std::uint64_t end;       // end of its data
    std::uint64_t moviBegin; // the movie list's first child
    std::uint64_t moviEnd;   // end of the movie list's data
};

struct StandardIndex {
    std::uint64_t end;       // of the chunk's data
    std::uint64_t entriesAt; // the first entry
    std::uint32_t count;
    std::uint32_t stride; // bytes per entry
    std::uint64_t base;
    FOURCC chunkId;
};

enum class Outcome : std::uint8_t { kRead, kRefused, kFull, kNoMemory };

bool SeekTo(HMMIO hmmio, std::uint64_t offset) noexcept {
    return mmioSeek64(hmmio, static_cast<std::int64_t>(offset), MMIO_SEEK_SET) >= 0;
}

// The count bytes at offset, read without filling the buffer window: the
// forms' headers and the indexes lie far apart, a few bytes each.
bool ReadAt(HMMIO hmmio, std::uint64_t offset, void* out, std::int32_t count) noexcept {
    return mmioReadAt64(hmmio, static_cast<std::int64_t>(offset), out, count) == count;
}

bool HeaderAt(HMMIO hmmio, std::uint64_t at, MMCKINFO64* chunk) noexcept {
    return mmioPeek64(hmmio, static_cast<std::int64_t>(at), chunk) == 0;
}

// The movie list of a form: the first LIST "movi" among its children.
bool FindMovieList(HMMIO hmmio, const MMCKINFO64& riff, std::uint64_t end,
                   MMCKINFO64* movi) noexcept {
    for (std::uint64_t at = riff.qwDataOffset + 4; at + 12 <= end;) {
        if (!HeaderAt(hmmio, at, movi)) return false;
        if (movi->ckid == FOURCC_LIST && movi->fccType == FOURCC_movi) return true;
        at = ChunkEnd64(*movi);
    }
    return false;
}

bool CheckStandardIndex(HMMIO hmmio, const StandardIndexRef& ref, const Form& form,
                        std::uint64_t fileSize, StandardIndex* out) noexcept {
    if (ref.offset < form.header + 12 || ref.offset >= form.end) return false;
    MMCKINFO64 chunk;
    const FOURCC id = MakeFourCC('i', 'x', 0, 0) | (FOURCC{ref.prefix} << 16);
    if (!HeaderAt(hmmio, ref.offset, &chunk) || chunk.ckid != id || chunk.qwDataOffset > form.end ||
        chunk.cksize < kHeaderBytes || chunk.cksize > form.end - chunk.qwDataOffset)
        return false;
    std::uint8_t head[kHeaderBytes];
    if (!ReadAt(hmmio, chunk.qwDataOffset, head, kHeaderBytes)) return false;
    const std::uint16_t longs = GetLE16(head);
    const std::uint32_t count = GetLE32(head + 4);
    const FOURCC chunkId = GetLE32(head + 8);
    const std::uint64_t base = GetLE64(head + 12);
    if (head[3] != 1 || longs < 2 || longs > kMaxLongs || (chunkId & 0xFFFF) != ref.prefix ||
        base > fileSize)
        return false;
    const std::uint32_t stride = 4u * longs;
    if (count > (chunk.cksize - kHeaderBytes) / stride) return false;
    *out = {chunk.qwDataOffset + chunk.cksize,
            chunk.qwDataOffset + kHeaderBytes,
            count,
            stride,
            base,
            chunkId};
    return true;
}

// Reads the entries into `out`, with offsets from the form's header; false
// when one is refused.
bool ReadEntries(HMMIO hmmio, const StandardIndex& ix, const Form& form,
                 AVIINDEXENTRY* out) noexcept {
    std::uint8_t piece[kPiece];
    const std::uint32_t perPiece = kPiece / ix.stride;
    for (std::uint32_t done = 0; done < ix.count;) {
        const std::uint32_t n = std::min(perPiece, ix.count - done);
        const auto bytes = static_cast<std::int32_t>(n * ix.stride);
        if (!ReadAt(hmmio, ix.entriesAt + std::uint64_t{done} * ix.stride, piece, bytes))
            return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint8_t* field = piece + k * ix.stride;
            const std::uint64_t data = ix.base + GetLE32(field); // base <= the file's size
            const std::uint32_t size = GetLE32(field + 4);
            const std::uint32_t length = size & ~kNotKey;
            if (data < form.moviBegin + 8 || data > form.moviEnd || length > form.moviEnd - data)
                return false;
            AVIINDEXENTRY& entry = out[done + k];
            entry.ckid = ix.chunkId;
            entry.dwFlags = (size & kNotKey) ? 0 : AVIIF_KEYFRAME;
            entry.dwChunkOffset = static_cast<std::uint32_t>(data - 8 - form.header);
            entry.dwChunkLength = length;
        }
        done += n;
    }
    return true;
}

// True when the chunk at the first entry (at every entry, with `every`)
// carries the stream's digits; the entries checked take the id found. Chunks
// close together are read through the buffer window, one far from the one
// before on its own.
bool CheckChunkIds(HMMIO hmmio, AVIINDEXENTRY* entries, std::uint32_t count, const Form& form,
                   std::uint16_t prefix, bool every) noexcept {
    constexpr std::uint32_t kNear = 64 * 1024;
    const std::uint32_t checked = every ? count : std::min<std::uint32_t>(count, 1);
    for (std::uint32_t i = 0; i < checked; ++i) {
        const std::uint64_t at = form.header + entries[i].dwChunkOffset;
        const bool near = i > 0 && entries[i].dwChunkOffset >= entries[i - 1].dwChunkOffset &&
                          entries[i].dwChunkOffset - entries[i - 1].dwChunkOffset < kNear;
        std::uint8_t id[4];
        const bool read =
            near ? SeekTo(hmmio, at) && mmioRead(hmmio, id, 4) == 4 : ReadAt(hmmio, at, id, 4);
        if (!read || GetLE16(id) != prefix) return false;
        entries[i].ckid = GetLE32(id);
    }
    return true;
}

Outcome ReadStandardIndexes(AVIFILEREC* file, const Form& form, std::uint16_t streams,
                            const StandardIndexRef* first, const StandardIndexRef* last,
                            std::uint64_t fileSize) noexcept {
    HMMIO hmmio = file->hmmioFile;
    StandardIndex ix;
    std::uint64_t total = 0;
    std::uint64_t previousEnd = 0;
    std::bitset<kMaxOdmlStreams> indexed;
    for (const StandardIndexRef* ref = first; ref != last; ++ref) {
        if (ref->offset < previousEnd || !CheckStandardIndex(hmmio, *ref, form, fileSize, &ix))
            return Outcome::kRefused;
        previousEnd = ix.end;
        total += ix.count;
        indexed.set(ref->stream);
    }
    if (indexed.count() != streams) return Outcome::kRefused;
    if (total > kMaxIndexEntries - file->dwIndexCount) return Outcome::kFull;
    const auto added = static_cast<std::uint32_t>(total);
    if (!IndexReserve(file, added)) return Outcome::kNoMemory;
    AVIINDEXENTRY* tail = file->lpIndex + file->dwIndexCount;
    std::uint32_t written = 0;
    for (const StandardIndexRef* ref = first; ref != last; ++ref) {
        AVIINDEXENTRY* entries = tail + written;
        if (!CheckStandardIndex(hmmio, *ref, form, fileSize, &ix) ||
            !ReadEntries(hmmio, ix, form, entries))
            return Outcome::kRefused;
        const auto before = [](const AVIINDEXENTRY& a, const AVIINDEXENTRY& b) {
            return a.dwChunkOffset < b.dwChunkOffset;
        };
        if (!std::is_sorted(entries, entries + ix.count, before))
            std::sort(entries, entries + ix.count, before);
        if (!CheckChunkIds(hmmio, entries, ix.count, form, ref->prefix, ref->paletteChanges))
            return Outcome::kRefused;
        written += ix.count;
    }
    return IndexTakeAdded(file, written, form.header) ? Outcome::kRead : Outcome::kNoMemory;
}

Outcome ReadForm(AVIFILEREC* file, const MMCKINFO64& riff, const SuperIndexes& supers,
                 const StandardIndexRef* first, const StandardIndexRef* last,
                 std::uint64_t fileSize) noexcept {
    HMMIO hmmio = file->hmmioFile;
    Form form{};
    form.header = riff.qwDataOffset - 8;
    form.end = std::min(riff.qwDataOffset + riff.cksize, fileSize);
    MMCKINFO64 movi;
    if (!FindMovieList(hmmio, riff, form.end, &movi)) return Outcome::kRead; // nothing to index
    // The movie list is taken to end with the form.
    if (movi.cksize > form.end - std::min(form.end, movi.qwDataOffset))
        movi.cksize = static_cast<std::uint32_t>(form.end - std::min(form.end, movi.qwDataOffset));
    form.moviBegin = movi.qwDataOffset + 4;
    form.moviEnd = movi.qwDataOffset + movi.cksize;
    if (supers.everyStream) {
        const Outcome read = ReadStandardIndexes(file, form, supers.streams, first, last, fileSize);
        if (read != Outcome::kRefused) return read;
    }
    if (SeekTo(hmmio, form.moviBegin)) (void)IndexWalkMovieList(file, movi, false);
    return Outcome::kRead;
}

} // namespace

bool IndexAddLaterForms(AVIFILEREC* file) noexcept {
    HMMIO hmmio = file->hmmioFile;
    const std::int64_t size = mmioFileSize(hmmio);
    const std::uint32_t formSize = file->ckRiff.cksize;
    std::uint64_t at = std::uint64_t{file->ckRiff.dwDataOffset} + formSize + (formSize & 1);
    if (size < 0 || at >= static_cast<std::uint64_t>(size)) return true; // one form: the usual file
    const auto fileSize = static_cast<std::uint64_t>(size);
    SuperIndexes supers;
    if (!ReadSuperIndexes(file, at, &supers)) return false;
    const StandardIndexRef* refs = supers.refs.data();
    const StandardIndexRef* refsEnd = refs + supers.refs.size();
    while (at < fileSize) {
        MMCKINFO64 chunk;
        if (!HeaderAt(hmmio, at, &chunk)) break;
        const std::uint64_t end = chunk.qwDataOffset + chunk.cksize;
        if (chunk.ckid == FOURCC_RIFF && chunk.fccType == FOURCC_AVIX) {
            while (refs != refsEnd && refs->offset < at)
                ++refs;
            const StandardIndexRef* inForm = refs;
            while (inForm != refsEnd && inForm->offset < end)
                ++inForm;
            const Outcome read = ReadForm(file, chunk, supers, refs, inForm, fileSize);
            if (read == Outcome::kNoMemory) return false;
            if (read == Outcome::kFull) break;
            refs = inForm;
        }
        if (end > fileSize) break; // runs past the end of the file
        at = end + (chunk.cksize & 1);
    }
    return true;
}

} // namespace zebavi::avi
