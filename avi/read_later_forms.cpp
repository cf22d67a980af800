// The later forms (RIFF "AVIX", after the first form) and their standard indexes.
//
//   RIFF "AVI "  LIST "hdrl" { ..., LIST "strl" { strh, strf, indx }, ... }
//                LIST "movi" { chunks..., ix00, ix01 }  idx1
//   RIFF "AVIX"  LIST "movi" { chunks..., ix00, ix01 }
//   RIFF "AVIX"  ...
//
// A later form (other chunks before its movie list are passed over):
//
//   offset  size  field
//   0       4     "RIFF"
//   4       4     size of what follows
//   8       4     "AVIX"
//   12      ...   LIST "movi"
//
// A standard index, "ix" and the stream's two digits: chunks of one stream
// (super indexes, which say where they are: read_super_indexes.cpp):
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
// Writers put the standard indexes in different places: at the end of each
// form's movie list, covering that form (ffmpeg); all at the end of the last
// movie list, one index spanning several forms (mencoder); set aside in the
// first form, again spanning forms (dvgrab). So they are read wherever they
// lie, and each entry goes to the form its chunk lies in.
//
// 1. The top-level chunks after the first form are visited in file order:
//    RIFF forms, of which the "AVIX" ones with a movie list are kept, and
//    JUNK. Any other header ends the visit (a hole of zeros, garbage), and
//    so does a chunk that runs past the end of the file, once what of it
//    lies in the file is kept.
// 2. Each standard index a super index names is checked: its chunk lies
//    inside the form that holds it (inside the file when no kept form does),
//    has the id "ix" and the stream's digits, the shape above, room for its
//    entries and a dwChunkId of the stream, and overlaps no other standard
//    index; the chunk of every entry lies inside a movie list (the first
//    form's, whose chunks idx1 or the rebuild already has, or a kept
//    form's). An index that fails refuses the form that holds it and the
//    forms its entries point into.
// 3. A form is read from the entries that point into it when every stream
//    list has a sound super index, no refused index touches it, and every
//    stream has a sound standard index that lies in the form or has entries
//    in it (writers put one there even for no chunks); and the chunk at
//    each stream's first entry in the form carries the stream's digits (at
//    every entry, for a stream with palette changes, whose "xxpc" chunks
//    share the index of its frames; the ids are then taken from the file).
//    Each stream's entries are put in file order, one per chunk.
// 4. Otherwise the form's movie list is walked, as the first form's is when
//    there is no idx1, up to the first header that cannot be a chunk of a
//    movie list.
// Either way each stream's chunks of the form are appended in file order,
// and the numbering of a stream's chunks follows that order. Whether the
// chunk at an entry carries the entry's whole id is checked where it is read
// (AVIGETCHUNK), as for idx1.
//
// Memory: standard indexes that do not overlap hold 8 bytes or more of the
// file per entry, and a kept form 24 bytes or more, so no index data makes
// more entries than the file has bytes / 8.
#include "avi/read_later_forms.h"

#include <algorithm>
#include <bitset>
#include <new>
#include <vector>

#include <zebavi40.h>

#include "avi/index.h"
#include "avi/read_super_indexes.h"
#include "platform/base/movie_chunk_ids.h"

namespace zebavi::avi {

namespace {

constexpr FOURCC FOURCC_AVIX = MakeFourCC("AVIX");
constexpr std::uint32_t kHeaderBytes = 24;
constexpr std::uint16_t kMaxLongs = 16; // longs per entry; 2 or 3 in practice
constexpr std::uint32_t kPiece = 8192;  // entry bytes read at a time
constexpr std::uint32_t kNotKey = 0x80000000u;
constexpr std::size_t kNoForm = static_cast<std::size_t>(-1);

// A form with a movie list; every bound is inside the file. forms[0] is the
// first form, whose entries are passed over.
struct Form {
    std::uint64_t header;    // offset of its "RIFF"
    std::uint64_t end;       // end of its data
    std::uint64_t moviBegin; // the movie list's first child
    std::uint64_t moviEnd;   // end of the movie list's data
    bool refused = false;    // a standard index that failed touches it
};

struct StandardIndex {
    std::uint64_t end;       // of the chunk's data
    std::uint64_t entriesAt; // the first entry
    std::uint32_t count;
    std::uint32_t stride; // bytes per entry
    std::uint64_t base;
    FOURCC chunkId;
};

// An entry of a sound standard index, in a later form.
struct Entry {
    std::uint64_t data; // offset of the chunk's data
    std::uint32_t size; // with bit 31 as in the file
    FOURCC chunkId;     // the index's dwChunkId
    std::uint32_t form;
    std::uint16_t stream;
};

bool InFileOrder(const Entry& a, const Entry& b) noexcept {
    if (a.form != b.form) return a.form < b.form;
    if (a.stream != b.stream) return a.stream < b.stream;
    return a.data < b.data;
}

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

// The movie list of a form: the first LIST "movi" among its children, past
// chunks whose ids are printable characters (JUNK, other lists).
bool FindMovieList(HMMIO hmmio, const MMCKINFO64& riff, std::uint64_t end,
                   MMCKINFO64* movi) noexcept {
    for (std::uint64_t at = riff.qwDataOffset + 4; at + 12 <= end;) {
        if (!HeaderAt(hmmio, at, movi)) return false;
        if (movi->ckid == FOURCC_LIST && movi->fccType == FOURCC_movi) return true;
        if (!IsPrintableId(movi->ckid)) return false;
        at = ChunkEnd64(*movi);
    }
    return false;
}

// Where a form's movie list may hold chunks: to the end of the form at most.
Form FormOf(const MMCKINFO64& riff, const MMCKINFO64& movi, std::uint64_t fileSize) noexcept {
    Form form{};
    form.header = riff.qwDataOffset - 8;
    form.end = std::min(riff.qwDataOffset + riff.cksize, fileSize);
    form.moviBegin = movi.qwDataOffset + 4;
    form.moviEnd = std::max(form.moviBegin, std::min(movi.qwDataOffset + movi.cksize, form.end));
    return form;
}

// Step 1: the first form and the kept forms after it. Throws bad_alloc.
std::vector<Form> FindForms(AVIFILEREC* file, std::uint64_t fileSize) {
    HMMIO hmmio = file->hmmioFile;
    std::vector<Form> forms;
    const MMCKINFO64 first = Wide(file->ckRiff);
    const MMCKINFO64 firstMovi = Wide(file->ckList);
    forms.push_back(FormOf(first, firstMovi, fileSize));
    std::uint64_t at = ChunkEnd64(first);
    while (at < fileSize) {
        MMCKINFO64 chunk;
        if (!HeaderAt(hmmio, at, &chunk)) break;
        if (chunk.ckid != FOURCC_RIFF && chunk.ckid != FOURCC_JUNK) break; // not between forms
        const std::uint64_t end = chunk.qwDataOffset + chunk.cksize;
        MMCKINFO64 movi;
        if (chunk.ckid == FOURCC_RIFF && chunk.fccType == FOURCC_AVIX &&
            FindMovieList(hmmio, chunk, std::min(end, fileSize), &movi))
            forms.push_back(FormOf(chunk, movi, fileSize));
        if (end > fileSize) break; // runs past the end of the file
        at = end + (chunk.cksize & 1);
    }
    return forms;
}

// The form whose movie list holds the chunk whose data is at `data`, of
// `length` bytes; kNoForm when none does.
std::size_t FormHolding(const std::vector<Form>& forms, std::uint64_t data,
                        std::uint32_t length) noexcept {
    const auto after =
        std::upper_bound(forms.begin(), forms.end(), data,
                         [](std::uint64_t d, const Form& f) { return d < f.moviBegin + 8; });
    if (after == forms.begin()) return kNoForm;
    const Form& form = *(after - 1);
    if (data > form.moviEnd || length > form.moviEnd - data) return kNoForm;
    return static_cast<std::size_t>(after - 1 - forms.begin());
}

// The form whose data holds `at`, among the first and the kept ones.
std::size_t FormAround(const std::vector<Form>& forms, std::uint64_t at) noexcept {
    const auto after =
        std::upper_bound(forms.begin(), forms.end(), at,
                         [](std::uint64_t a, const Form& f) { return a < f.header; });
    if (after == forms.begin() || at >= (after - 1)->end) return kNoForm;
    return static_cast<std::size_t>(after - 1 - forms.begin());
}

bool CheckStandardIndex(HMMIO hmmio, const StandardIndexRef& ref, std::uint64_t limit,
                        std::uint64_t fileSize, StandardIndex* out) noexcept {
    MMCKINFO64 chunk;
    const FOURCC id = MakeFourCC('i', 'x', 0, 0) | (FOURCC{ref.prefix} << 16);
    if (!HeaderAt(hmmio, ref.offset, &chunk) || chunk.ckid != id || chunk.qwDataOffset > limit ||
        chunk.cksize < kHeaderBytes || chunk.cksize > limit - chunk.qwDataOffset)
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

// The forms an index's entries point into go to `touched` (the first form
// as 0); false when one points outside every movie list. With `out`, the
// entries of later forms are added there (throws bad_alloc).
bool ReadEntries(HMMIO hmmio, const StandardIndex& ix, std::uint16_t stream,
                 const std::vector<Form>& forms, std::vector<Entry>* out,
                 std::vector<std::size_t>* touched) {
    std::uint8_t piece[kPiece];
    const std::uint32_t perPiece = kPiece / ix.stride;
    std::size_t last = kNoForm;
    for (std::uint32_t done = 0; done < ix.count;) {
        const std::uint32_t n = std::min(perPiece, ix.count - done);
        const auto bytes = static_cast<std::int32_t>(n * ix.stride);
        if (!ReadAt(hmmio, ix.entriesAt + std::uint64_t{done} * ix.stride, piece, bytes))
            return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint8_t* field = piece + k * ix.stride;
            const std::uint64_t data = ix.base + GetLE32(field); // base <= the file's size
            const std::uint32_t size = GetLE32(field + 4);
            // Entries run in file order within a form: the form of the one
            // before is tried first.
            const std::uint32_t length = size & ~kNotKey;
            std::size_t form = last;
            if (form == kNoForm || data < forms[form].moviBegin + 8 || data > forms[form].moviEnd ||
                length > forms[form].moviEnd - data)
                form = FormHolding(forms, data, length);
            last = form;
            if (form == kNoForm) return false;
            if (touched->empty() || touched->back() != form) touched->push_back(form);
            // idx1 or the rebuild has the first form's chunks.
            if (out != nullptr && form != 0)
                out->push_back({data, size, ix.chunkId, static_cast<std::uint32_t>(form), stream});
        }
        done += n;
    }
    return true;
}

struct IndexData {
    std::vector<Entry> entries; // of sound standard indexes, in file order per form and stream
    std::vector<std::pair<std::size_t, std::uint16_t>> lying; // (form, stream) of each sound one
    std::bitset<kMaxOdmlStreams> paletteChanges;              // streams whose xxpc share the index
};

// Step 2. Which forms an index that fails would have covered is known when
// each index covers the form that holds it (a writer that closes each form
// with its indexes): that form. When indexes span forms, it is not: then
// every later form is walked. Throws bad_alloc.
IndexData ReadStandardIndexes(HMMIO hmmio, const SuperIndexes& supers, std::vector<Form>& forms,
                              std::uint64_t fileSize) {
    IndexData data;
    const std::vector<StandardIndexRef>& refs = supers.refs; // by offset
    // The shape of each, and overlaps, from the headers; then the entries of
    // those of sound shape, into room taken at once.
    std::vector<StandardIndex> shapes(refs.size());
    std::vector<bool> shaped(refs.size(), false), overlaps(refs.size(), false);
    std::vector<std::size_t> holders(refs.size());
    std::uint64_t reach = 0, total = 0;
    std::size_t reacher = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        holders[i] = FormAround(forms, refs[i].offset);
        const std::uint64_t limit = holders[i] == kNoForm ? fileSize : forms[holders[i]].end;
        shaped[i] = CheckStandardIndex(hmmio, refs[i], limit, fileSize, &shapes[i]);
        MMCKINFO64 chunk;
        const std::uint64_t end = shaped[i] ? shapes[i].end
                                  : HeaderAt(hmmio, refs[i].offset, &chunk)
                                      ? chunk.qwDataOffset + chunk.cksize
                                      : refs[i].offset + 8;
        if (i > 0 && refs[i].offset < reach) overlaps[i] = overlaps[reacher] = true;
        if (end > reach) reach = end, reacher = i;
        if (shaped[i]) total += shapes[i].count;
    }
    data.entries.reserve(static_cast<std::size_t>(total));
    bool spanning = false; // an index covers more than the form holding it
    bool failed = supers.incomplete.any();
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const StandardIndexRef& ref = refs[i];
        if (ref.paletteChanges) data.paletteChanges.set(ref.stream);
        const std::size_t holder = holders[i];
        touched.clear();
        const std::size_t kept = data.entries.size();
        const bool sound = shaped[i] &&
                           ReadEntries(hmmio, shapes[i], ref.stream, forms,
                                       overlaps[i] ? nullptr : &data.entries, &touched) &&
                           !overlaps[i];
        if (holder == kNoForm || touched.size() > 1 ||
            (touched.size() == 1 && touched[0] != holder))
            spanning = true;
        if (sound) {
            if (holder != kNoForm) data.lying.emplace_back(holder, ref.stream);
            continue;
        }
        failed = true;
        data.entries.resize(kept);
        if (holder != kNoForm) forms[holder].refused = true;
        for (const std::size_t form : touched)
            forms[form].refused = true;
    }
    if (spanning && failed)
        for (Form& form : forms)
            form.refused = true;
    if (!std::is_sorted(data.entries.begin(), data.entries.end(), InFileOrder))
        std::sort(data.entries.begin(), data.entries.end(), InFileOrder);
    std::sort(data.lying.begin(), data.lying.end());
    return data;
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

enum class Outcome : std::uint8_t { kRead, kRefused, kFull, kNoMemory };

// Step 3 for one form: its entries are [first, last) of the sorted ones.
Outcome ReadFormFromIndexes(AVIFILEREC* file, const Form& form, std::size_t formNumber,
                            const SuperIndexes& supers, const IndexData& data, const Entry* first,
                            const Entry* last) noexcept {
    HMMIO hmmio = file->hmmioFile;
    std::bitset<kMaxOdmlStreams> indexed;
    for (const Entry* e = first; e != last; ++e)
        indexed.set(e->stream);
    const auto lying = std::lower_bound(data.lying.begin(), data.lying.end(),
                                        std::pair<std::size_t, std::uint16_t>{formNumber, 0});
    for (auto at = lying; at != data.lying.end() && at->first == formNumber; ++at)
        indexed.set(at->second);
    if (indexed.count() != supers.streams) return Outcome::kRefused;
    const auto total = static_cast<std::uint64_t>(last - first);
    if (total > kMaxIndexEntries - file->dwIndexCount) return Outcome::kFull;
    if (!IndexReserve(file, static_cast<std::uint32_t>(total))) return Outcome::kNoMemory;
    AVIINDEXENTRY* tailEntries = file->lpIndex + file->dwIndexCount;
    std::uint32_t written = 0;
    for (const Entry* e = first; e != last;) {
        const std::uint16_t stream = e->stream;
        AVIINDEXENTRY* entries = tailEntries + written;
        std::uint32_t count = 0;
        for (; e != last && e->stream == stream; ++e) {
            if (count > 0 && e->data == (e - 1)->data) continue; // listed twice
            const std::uint32_t length = e->size & ~kNotKey;
            AVIINDEXENTRY& entry = entries[count++];
            entry.ckid = e->chunkId;
            entry.dwFlags = (e->size & kNotKey) ? 0 : AVIIF_KEYFRAME;
            entry.dwChunkOffset = static_cast<std::uint32_t>(e->data - 8 - form.header);
            entry.dwChunkLength = length;
        }
        if (!CheckChunkIds(hmmio, entries, count, form, ReadingStreamPrefix(stream),
                           data.paletteChanges.test(stream)))
            return Outcome::kRefused;
        written += count;
    }
    return IndexTakeAdded(file, written, form.header) ? Outcome::kRead : Outcome::kNoMemory;
}

// The movie list of a form, as the walk takes it: ending with the form.
MMCKINFO64 MovieList(const Form& form) noexcept {
    MMCKINFO64 movi{};
    movi.ckid = FOURCC_LIST;
    movi.fccType = FOURCC_movi;
    movi.qwDataOffset = form.moviBegin - 4;
    movi.cksize = static_cast<std::uint32_t>(form.moviEnd - movi.qwDataOffset);
    return movi;
}

} // namespace

bool HasLaterForms(AVIFILEREC* file) noexcept {
    const std::int64_t size = mmioFileSize(file->hmmioFile);
    return size >= 0 && ChunkEnd64(Wide(file->ckRiff)) < static_cast<std::uint64_t>(size);
}

bool IndexAddLaterForms(AVIFILEREC* file, const SuperIndexes& supers) noexcept {
    HMMIO hmmio = file->hmmioFile;
    if (!HasLaterForms(file)) return true; // one form: the usual file
    const auto fileSize = static_cast<std::uint64_t>(mmioFileSize(hmmio));
    try {
        std::vector<Form> forms = FindForms(file, fileSize);
        if (forms.size() == 1) return true;
        IndexData data;
        if (supers.everyStream) data = ReadStandardIndexes(hmmio, supers, forms, fileSize);
        // Room for every entry the indexes give, taken at once rather than
        // form by form (a walked form grows the index on its own).
        const std::uint64_t indexed = data.entries.size();
        if (indexed != 0 && indexed <= kMaxIndexEntries - file->dwIndexCount &&
            !IndexReserve(file, static_cast<std::uint32_t>(indexed)))
            return false;
        const Entry* entry = data.entries.data();
        const Entry* entriesEnd = entry + data.entries.size();
        for (std::size_t k = 1; k < forms.size(); ++k) {
            const Form& form = forms[k];
            const Entry* first = entry;
            while (entry != entriesEnd && entry->form == k)
                ++entry;
            Outcome read = Outcome::kRefused;
            if (supers.everyStream && !form.refused)
                read = ReadFormFromIndexes(file, form, k, supers, data, first, entry);
            if (read == Outcome::kNoMemory) return false;
            if (read == Outcome::kFull) break;
            if (read == Outcome::kRefused && SeekTo(hmmio, form.moviBegin))
                (void)IndexWalkMovieList(file, MovieList(form), false);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace zebavi::avi
