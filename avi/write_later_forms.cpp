// Movie data form by form, and sizes on disk that are sound at every moment.
//
// A file that stays below the first form's limit is laid out as it always
// was (write_movie_data.cpp):
//
//   0   RIFF "AVI "  { LIST hdrl { avih, LIST strl {...}... }, JUNK,
//                      LIST movi { chunks and records }, idx1 }
//
// One that would pass it goes on in later forms, each below its own limit:
//
//   0   RIFF "AVI "  { LIST hdrl { avih, LIST strl { strh, strf..., indx }...,
//                                  LIST odml { dmlh } }, JUNK,
//                      LIST movi { chunks and records..., ix## ... }, idx1 }
//   F1  RIFF "AVIX"  { LIST movi { chunks and records..., ix## ... } }
//   F2  RIFF "AVIX"  ...
//
// Each form's movie list ends with a standard index per stream and kind of
// chunk in it (one, empty, for a stream without chunks there), which lists
// its data chunks as idx1 does: the library sets no key-frame flag, so bit
// 31 of every size is set.
//
//   offset  size  field
//   0       2     wLongsPerEntry  2
//   2       1     bIndexSubType   0
//   3       1     bIndexType      1 (an index of chunks)
//   4       4     nEntriesInUse
//   8       4     dwChunkId       the chunks' id ("00dc")
//   12      8     qwBaseOffset    the form's movie list's type
//   20      4     reserved
//   24      8 n   dwOffset (of the chunk's data, from qwBaseOffset), dwSize | 0x80000000
//
// At AVICLOSE the stream lists get their super indexes and the header list
// an OpenDML header, in the room that the JUNK before the first movie list
// leaves (2028 - P bytes for headers that end at P): the header list is
// written again in one write, the JUNK shorter.
//
//   indx    wLongsPerEntry 4, bIndexSubType 0, bIndexType 0 (an index of
//           indexes), nEntriesInUse, dwChunkId, 12 reserved bytes, then for
//           each standard index of the stream: qwOffset (its header), dwSize
//           (its bytes, header included), dwDuration (its entries)
//   dmlh    dwTotalFrames (the frames of the first video stream in every
//           form), 244 zero bytes; in LIST "odml" after the stream lists
//
// Where the room cannot take every super index they are all left out, and
// the OpenDML header too where even it does not fit; so are they where the
// host wrote chunks of a stream it did not create (no super index would
// name them, and readers of the indexes would miss them). idx1 then becomes JUNK
// (a reader that finds idx1 takes it for the index of the whole file), and
// readers walk the movie lists of every form, as they do those of a writer
// that stopped.
//
// States of a file in AVISTATE_MOVIE, and what the file on disk holds in
// each (the RIFF services keep the sizes current: mmioKeepSizeCurrent):
//
//   first form   the form's size and its movie list's reach the end of the
//                last whole chunk that is on disk, never further; there is
//                no idx1, so a reader rebuilds the index from the movie
//                list. It opens at every moment, with every chunk on disk.
//   later form k the first form is whole, with its standard indexes and
//                idx1; forms 1 to k - 1 are whole with theirs; form k's sizes
//                are kept current as the first form's were.
//   (switching)  the standard indexes are written and on disk before the
//                movie list's size covers them, idx1 before the form's size
//                does: each step leaves one of the two states above.
//   closed       every form whole; with later forms, the super indexes and
//                the OpenDML header in the header list.
//
// Memory: the chunk index keeps an entry (16 bytes) for every chunk of every
// form, as on the reading side; a form's standard indexes are made from its
// entries when it closes.
#include "avi/write_later_forms.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include <zebavi40.h>

#include "avi/index.h"
#include "avi/write_test_hooks.h"
#include "platform/riff/chunk_write.h"

namespace zebavi::avi {

namespace {

constexpr FOURCC FOURCC_AVIX = MakeFourCC("AVIX");
constexpr FOURCC FOURCC_indx = MakeFourCC("indx");
constexpr FOURCC FOURCC_odml = MakeFourCC("odml");
constexpr FOURCC FOURCC_dmlh = MakeFourCC("dmlh");
constexpr FOURCC FOURCC_vids = MakeFourCC("vids");
constexpr std::uint16_t kPaletteChange = 'p' | ('c' << 8);
constexpr std::uint16_t kDefaultKind = 'd' | ('b' << 8); // of a stream that wrote no chunk
constexpr std::uint32_t kNotKey = 0x80000000u;
constexpr std::uint32_t kIndexHeader = 24; // a standard or super index before its entries
constexpr std::uint32_t kDmlhSize = 248;   // dwTotalFrames and 61 reserved longs
constexpr std::size_t kSliver = 512;       // index entries written at a time

// Where forms end: the first form below 1 GiB, as other writers close it, so
// that a reader of plain AVI files sees a sound first part; later forms as
// large, well inside the 4 GiB that their 32-bit sizes and the standard
// indexes' 32-bit offsets reach.
constexpr std::uint64_t kFormLimit = std::uint64_t{1} << 30;
std::atomic<std::uint64_t> g_firstLimit{kFormLimit};
std::atomic<std::uint64_t> g_laterLimit{kFormLimit};

struct SuperEntry {
    std::uint64_t offset; // the standard index's header
    std::uint32_t size;   // its bytes, header included
    std::uint32_t duration;
};

} // namespace

// What the writing of movie data knows beyond the file record.
struct FormWriter {
    std::uint64_t firstLimit = kFormLimit; // end of the first form, from the file's start
    std::uint64_t laterLimit = kFormLimit; // bytes of a later form
    std::uint32_t forms = 1;               // forms begun
    std::uint64_t formStart = 0;           // the current form's "RIFF"
    std::uint32_t formFirstEntry = 0;      // its first index entry
    std::vector<ChunkKind> kinds;          // (stream, kind) of its data chunks, first seen first
    std::uint32_t covered = 0;             // streams of the file that have chunks in it
    std::uint32_t chunks = 0;              // its data chunks (records not counted)
    MMCKINFO64 riff{};                     // the current later form
    MMCKINFO64 movi{};                     // and its movie list
    std::vector<std::uint16_t> streamKind; // per stream of the file: its first kind, 0 before
    std::uint64_t idx1 = 0;                // the first form's idx1, once written
    bool strays = false; // chunks of a stream without a stream list, which no super index names
    std::vector<std::vector<SuperEntry>> supers; // per stream of the file
};

namespace {

HMMIO Handle(AVIFILEREC* file) noexcept {
    return file->hmmioFile;
}

std::int64_t Position(AVIFILEREC* file) noexcept {
    return mmioSeek64(Handle(file), 0, MMIO_SEEK_CUR);
}

// The two characters of the writing side's stream prefix, first in the low byte.
std::uint16_t Prefix(std::uint16_t stream) noexcept {
    return static_cast<std::uint16_t>(WritingChunkId(stream, 0));
}

bool Known(const FormWriter& w, ChunkKind part) noexcept {
    return std::any_of(w.kinds.begin(), w.kinds.end(), [part](const ChunkKind& k) {
        return k.stream == part.stream && k.kind == part.kind;
    });
}

bool StreamKnown(const FormWriter& w, std::uint16_t stream) noexcept {
    return std::any_of(w.kinds.begin(), w.kinds.end(),
                       [stream](const ChunkKind& k) { return k.stream == stream; });
}

// The standard indexes' bytes at the form's end, were it closed after a write
// of these parts: one per (stream, kind) pair, and one for each stream of the
// file without chunks in the form.
std::uint64_t IndexBytes(const FormWriter& w, std::uint16_t streams, const ChunkKind* parts,
                         std::size_t count) noexcept {
    std::uint64_t pairs = w.kinds.size();
    std::uint64_t covered = w.covered;
    for (std::size_t i = 0; i < count; ++i) {
        bool seen = Known(w, parts[i]);
        bool streamSeen = StreamKnown(w, parts[i].stream);
        for (std::size_t j = 0; j < i; ++j) {
            seen = seen || (parts[j].stream == parts[i].stream && parts[j].kind == parts[i].kind);
            streamSeen = streamSeen || parts[j].stream == parts[i].stream;
        }
        if (!seen) ++pairs;
        if (!streamSeen && parts[i].stream >= 1 && parts[i].stream <= streams) ++covered;
    }
    const std::uint64_t empty = streams - std::min<std::uint64_t>(covered, streams);
    return (pairs + empty) * (8 + kIndexHeader) + 8 * (std::uint64_t{w.chunks} + count);
}

// Whether the current form takes the write: its end, with the standard
// indexes and (in the first form) idx1 that closing it adds, within its limit.
bool Fits(AVIFILEREC* file, const FormWriter& w, std::uint64_t at, std::uint64_t bytes,
          const ChunkKind* parts, std::size_t count, std::uint32_t records) noexcept {
    std::uint64_t end = at + bytes + IndexBytes(w, file->wStreamCount, parts, count);
    if (w.forms == 1)
        return end + 8 + 16 * (std::uint64_t{file->dwIndexCount} + count + records) <= w.firstLimit;
    return end - w.formStart <= w.laterLimit;
}

// Whether an empty later form would take it.
bool FitsALaterForm(AVIFILEREC* file, const FormWriter& w, std::uint64_t bytes,
                    const ChunkKind* parts, std::size_t count) noexcept {
    FormWriter empty;
    empty.forms = 2;
    empty.laterLimit = w.laterLimit;
    return Fits(file, empty, 24, bytes, parts, count, 0);
}

// Notes the write's pairs in the form. Throws bad_alloc.
void Take(AVIFILEREC* file, FormWriter& w, const ChunkKind* parts, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const ChunkKind part = parts[i];
        if (!StreamKnown(w, part.stream) && part.stream >= 1 && part.stream <= file->wStreamCount)
            ++w.covered;
        if (part.stream < 1 || part.stream > file->wStreamCount) w.strays = true;
        if (!Known(w, part)) w.kinds.push_back(part);
        if (part.stream >= 1 && part.stream <= w.streamKind.size() &&
            w.streamKind[part.stream - 1] == 0)
            w.streamKind[part.stream - 1] = part.kind;
    }
    w.chunks += static_cast<std::uint32_t>(count);
}

// One standard index of the form's entries [first, last) with this id, at the
// position; its place goes to the stream's super index.
bool WriteStandardIndex(AVIFILEREC* file, FormWriter& w, std::uint16_t stream, std::uint16_t kind,
                        std::uint64_t base, std::uint32_t first, std::uint32_t last) {
    HMMIO hmmio = Handle(file);
    const FOURCC id = WritingChunkId(stream, kind);
    std::uint32_t count = 0;
    for (std::uint32_t i = first; i < last; ++i)
        if (file->lpIndex[i].ckid == id && (file->lpIndex[i].dwFlags & AVIIF_LIST) == 0) ++count;
    const std::uint16_t prefix = Prefix(stream);
    MMCKINFO64 ix{};
    ix.ckid =
        MakeFourCC('i', 'x', static_cast<char>(prefix & 0xFF), static_cast<char>(prefix >> 8));
    ix.cksize = kIndexHeader + 8 * count;
    if (mmioCreateChunk64(hmmio, &ix, 0) != 0) return false;
    std::uint8_t head[kIndexHeader] = {};
    PutLE16(head, 2);
    head[3] = 1;
    PutLE32(head + 4, count);
    PutLE32(head + 8, id);
    PutLE64(head + 12, base);
    if (mmioWrite64(hmmio, head, kIndexHeader) != static_cast<std::int32_t>(kIndexHeader))
        return false;
    std::uint8_t sliver[8 * kSliver];
    std::size_t filled = 0;
    const auto flush = [&]() {
        const auto bytes = static_cast<std::int32_t>(8 * filled);
        filled = 0;
        return mmioWrite64(hmmio, sliver, bytes) == bytes;
    };
    for (std::uint32_t i = first; i < last; ++i) {
        const AVIINDEXENTRY& entry = file->lpIndex[i];
        if (entry.ckid != id || (entry.dwFlags & AVIIF_LIST) != 0) continue;
        const std::uint64_t data = IndexEntryOffset(file, i) + 8;
        PutLE32(sliver + 8 * filled, static_cast<std::uint32_t>(data - base));
        PutLE32(sliver + 8 * filled + 4,
                entry.dwChunkLength | ((entry.dwFlags & AVIIF_KEYFRAME) ? 0 : kNotKey));
        if (++filled == kSliver && !flush()) return false;
    }
    if (filled != 0 && !flush()) return false;
    if (mmioAscendCreated64(hmmio, &ix) != 0) return false;
    if (stream >= 1 && stream <= w.supers.size())
        w.supers[stream - 1].push_back({ix.qwDataOffset - 8, 8 + ix.cksize, count});
    return true;
}

// The form's standard indexes at the end of its movie list, stream by stream.
bool WriteStandardIndexes(AVIFILEREC* file, FormWriter& w, std::uint64_t base) {
    const std::uint32_t first = w.formFirstEntry, last = file->dwIndexCount;
    std::uint16_t top = file->wStreamCount;
    for (const ChunkKind& k : w.kinds)
        top = std::max(top, k.stream);
    for (std::uint32_t stream = 0; stream <= top; ++stream) {
        const auto s = static_cast<std::uint16_t>(stream);
        bool any = false;
        for (const ChunkKind& k : w.kinds)
            if (k.stream == s) {
                any = true;
                if (!WriteStandardIndex(file, w, s, k.kind, base, first, last)) return false;
            }
        if (!any && s >= 1 && s <= file->wStreamCount) {
            const std::uint16_t kind =
                w.streamKind[s - 1] != 0 ? w.streamKind[s - 1] : kDefaultKind;
            if (!WriteStandardIndex(file, w, s, kind, base, first, last)) return false;
        }
    }
    return true;
}

// Ends the first form of a file that goes on: its standard indexes, then,
// with them on disk, its movie list's size; idx1, then, on disk, its size.
bool CloseFirstForm(AVIFILEREC* file, FormWriter& w) {
    HMMIO hmmio = Handle(file);
    if (!WriteStandardIndexes(file, w, file->dwMoviOffset)) return false;
    mmioSetCompleteEnd(hmmio, Position(file));
    if (!mmioFlush(hmmio) || mmioAscend(hmmio, &file->ckList, 0) != 0) return false; // end movi
    mmioKeepSizeCurrent(hmmio, 1, -1, 0);
    w.idx1 = static_cast<std::uint64_t>(Position(file));
    if (!IndexWriteFirstForm(file)) return false;
    mmioSetCompleteEnd(hmmio, Position(file));
    if (!mmioFlush(hmmio) || mmioAscend(hmmio, &file->ckRiff, 0) != 0) return false; // end RIFF
    mmioKeepSizeCurrent(hmmio, 0, -1, 0);
    return true;
}

bool BeginLaterForm(AVIFILEREC* file, FormWriter& w) noexcept {
    HMMIO hmmio = Handle(file);
    w.riff = MMCKINFO64{};
    w.riff.fccType = FOURCC_AVIX;
    if (mmioCreateChunk64(hmmio, &w.riff, MMIO_CREATERIFF) != 0) return false;
    w.movi = MMCKINFO64{};
    w.movi.fccType = FOURCC_movi;
    if (mmioCreateChunk64(hmmio, &w.movi, MMIO_CREATELIST) != 0) return false;
    ++w.forms;
    w.formStart = w.riff.qwDataOffset - 8;
    w.formFirstEntry = file->dwIndexCount;
    w.kinds.clear();
    w.covered = 0;
    w.chunks = 0;
    const auto riff = static_cast<std::int64_t>(w.riff.qwDataOffset);
    const auto movi = static_cast<std::int64_t>(w.movi.qwDataOffset);
    mmioKeepSizeCurrent(hmmio, 0, riff - 4, riff);
    mmioKeepSizeCurrent(hmmio, 1, movi - 4, movi);
    mmioSetCompleteEnd(hmmio, movi + 4);
    return true;
}

bool CloseLaterForm(AVIFILEREC* file, FormWriter& w) {
    HMMIO hmmio = Handle(file);
    if (!WriteStandardIndexes(file, w, w.movi.qwDataOffset)) return false;
    mmioSetCompleteEnd(hmmio, Position(file));
    if (!mmioFlush(hmmio)) return false;
    mmioKeepSizeCurrent(hmmio, 1, -1, 0);
    mmioKeepSizeCurrent(hmmio, 0, -1, 0);
    return mmioAscendCreated64(hmmio, &w.movi) == 0 && mmioAscendCreated64(hmmio, &w.riff) == 0;
}

// --- The header list again, with the super indexes and the OpenDML header.

struct Span {
    std::size_t at;
    std::size_t end; // of the data, fill byte left out
};

// The chunk at `at` of the copy, whole inside `end`.
bool ChunkIn(const unsigned char* bytes, std::size_t at, std::size_t end, Span* data,
             FOURCC* id) noexcept {
    if (at > end || end - at < 8) return false;
    const std::uint32_t size = GetLE32(bytes + at + 4);
    if (size > end - at - 8) return false;
    *id = GetLE32(bytes + at);
    *data = {at + 8, at + 8 + size};
    return true;
}

void AppendLE(std::vector<unsigned char>& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void AppendSuperIndex(std::vector<unsigned char>& out, const std::vector<SuperEntry>& entries,
                      FOURCC chunkId) {
    AppendLE(out, FOURCC_indx, 4);
    AppendLE(out, kIndexHeader + 16 * entries.size(), 4);
    AppendLE(out, 4, 2); // wLongsPerEntry
    out.push_back(0);    // bIndexSubType
    out.push_back(0);    // bIndexType: an index of indexes
    AppendLE(out, entries.size(), 4);
    AppendLE(out, chunkId, 4);
    out.insert(out.end(), 12, 0); // reserved
    for (const SuperEntry& e : entries) {
        AppendLE(out, e.offset, 8);
        AppendLE(out, e.size, 4);
        AppendLE(out, e.duration, 4);
    }
}

// The frames of the first video stream in every form: its chunks but for
// palette changes.
std::uint32_t TotalFrames(AVIFILEREC* file, std::uint16_t video) noexcept {
    const std::uint16_t prefix = Prefix(video);
    std::uint32_t frames = 0;
    for (std::uint32_t i = 0; i < file->dwIndexCount; ++i) {
        const AVIINDEXENTRY& e = file->lpIndex[i];
        if ((e.ckid & 0xFFFF) == prefix && (e.dwFlags & AVIIF_LIST) == 0 &&
            (e.ckid >> 16) != kPaletteChange)
            ++frames;
    }
    return frames;
}

// The header list [12, P) rebuilt from the copy, with an indx at the end of
// each stream list when `supers`, then LIST odml; empty when the copy does
// not hold what was written. Throws bad_alloc.
std::vector<unsigned char> HeaderList(AVIFILEREC* file, const FormWriter& w,
                                      const unsigned char* copy, std::size_t size, bool supers) {
    std::vector<unsigned char> out;
    Span hdrl;
    FOURCC id = 0;
    if (!ChunkIn(copy, 12, size, &hdrl, &id) || id != FOURCC_LIST || hdrl.end - hdrl.at < 4)
        return out;
    out.insert(out.end(), copy + 12, copy + 24); // LIST, size (settled below), hdrl
    std::uint16_t stream = 0;
    std::uint16_t video = 0;
    for (std::size_t at = hdrl.at + 4; at + 8 <= hdrl.end;) {
        Span chunk;
        if (!ChunkIn(copy, at, hdrl.end, &chunk, &id)) return {};
        const std::size_t next = chunk.end + (chunk.end & 1);
        const bool strl = id == FOURCC_LIST && chunk.end - chunk.at >= 4 &&
                          GetLE32(copy + chunk.at) == FOURCC_strl;
        const std::size_t begin = out.size();
        out.insert(out.end(), copy + at, copy + std::min(next, hdrl.end));
        if (strl && stream < w.supers.size()) {
            Span strh;
            if (video == 0 && ChunkIn(copy, chunk.at + 4, chunk.end, &strh, &id) &&
                id == FOURCC_strh && strh.end - strh.at >= 4 &&
                GetLE32(copy + strh.at) == FOURCC_vids)
                video = static_cast<std::uint16_t>(stream + 1);
            const std::uint16_t kind =
                w.streamKind[stream] != 0 ? w.streamKind[stream] : kDefaultKind;
            if (supers)
                AppendSuperIndex(out, w.supers[stream],
                                 WritingChunkId(static_cast<std::uint16_t>(stream + 1), kind));
            PutLE32(out.data() + begin + 4, static_cast<std::uint32_t>(out.size() - begin - 8));
            ++stream;
        }
        at = next;
    }
    AppendLE(out, FOURCC_LIST, 4);
    AppendLE(out, 4 + 8 + kDmlhSize, 4);
    AppendLE(out, FOURCC_odml, 4);
    AppendLE(out, FOURCC_dmlh, 4);
    AppendLE(out, kDmlhSize, 4);
    AppendLE(out, video != 0 ? TotalFrames(file, video) : 0, 4);
    out.insert(out.end(), kDmlhSize - 4, 0);
    PutLE32(out.data() + 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// The header list written again in the room before the movie list, with the
// JUNK after it shorter; in one write, which lies in the file's first page.
// Where the super indexes do not fit, readers must find the later forms
// without them: a reader that finds idx1 (ffmpeg) takes it for the whole
// file, so idx1 becomes JUNK and readers walk the movie lists.
bool WriteOpenDmlHeaders(AVIFILEREC* file, const FormWriter& w) {
    HMMIO hmmio = Handle(file);
    std::size_t size = 0;
    const unsigned char* copy = mmioKeptCopy(hmmio, &size);
    const std::size_t movi = file->dwMoviOffset - 8; // the movie list's header
    bool written = true;
    bool supersWritten = false;
    if (copy != nullptr && size >= movi) {
        for (const bool supers : {!w.strays, false}) {
            std::vector<unsigned char> list = HeaderList(file, w, copy, movi, supers);
            if (list.empty()) break;
            const std::size_t end = 12 + list.size();
            if (end + 8 > movi) continue;
            AppendLE(list, FOURCC_JUNK, 4);
            AppendLE(list, movi - end - 8, 4);
            const auto bytes = static_cast<std::int32_t>(list.size());
            written = mmioSeek(hmmio, 12, MMIO_SEEK_SET) == 12 &&
                      mmioWrite(hmmio, list.data(), bytes) == bytes;
            supersWritten = supers;
            break;
        }
    }
    if (!supersWritten && w.idx1 != 0) {
        std::uint8_t junk[4];
        PutLE32(junk, FOURCC_JUNK);
        written = mmioSeek64(hmmio, static_cast<std::int64_t>(w.idx1), MMIO_SEEK_SET) >= 0 &&
                  mmioWrite64(hmmio, junk, 4) == 4 && written;
    }
    return written;
}

} // namespace

void SetFormLimitsForTests(std::uint64_t first, std::uint64_t later) noexcept {
    g_firstLimit = first != 0 ? first : kFormLimit;
    g_laterLimit = later != 0 ? later : kFormLimit;
}

bool FormsBegin(AVIFILEREC* file) noexcept {
    HMMIO hmmio = Handle(file);
    if (file->pWriter == nullptr) {
        auto* w = new (std::nothrow) FormWriter();
        if (w == nullptr) return false;
        try {
            w->streamKind.assign(file->wStreamCount, 0);
            w->supers.resize(file->wStreamCount);
        } catch (const std::bad_alloc&) {
            delete w;
            return false;
        }
        w->firstLimit = g_firstLimit;
        w->laterLimit = g_laterLimit;
        file->pWriter = w;
    }
    // The header part is whole: keep only its copy, and from now on the
    // form's and the movie list's sizes on disk cover what the file holds.
    const std::int64_t movi = file->ckList.dwDataOffset;
    mmioKeepCopy(hmmio, static_cast<std::size_t>(movi + 4));
    mmioKeepSizeCurrent(hmmio, 0, 4, 8);
    mmioKeepSizeCurrent(hmmio, 1, movi - 4, movi);
    mmioSetCompleteEnd(hmmio, movi + 4);
    (void)mmioFlush(hmmio); // a failure is sticky: the next write reports it
    return true;
}

bool FormsMakeRoom(AVIFILEREC* file, std::uint64_t bytes, const ChunkKind* parts, std::size_t count,
                   std::uint32_t records) noexcept {
    FormWriter* w = file->pWriter;
    if (w == nullptr) return false;
    const std::int64_t here = Position(file);
    if (here < 0) return false;
    try {
        if (!Fits(file, *w, static_cast<std::uint64_t>(here), bytes, parts, count, records)) {
            if (!FitsALaterForm(file, *w, bytes, parts, count)) return false;
            if (!(w->forms == 1 ? CloseFirstForm(file, *w) : CloseLaterForm(file, *w)) ||
                !BeginLaterForm(file, *w))
                return false;
        }
        Take(file, *w, parts, count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FormsWritten(AVIFILEREC* file) noexcept {
    const std::int64_t here = Position(file);
    if (here >= 0) mmioSetCompleteEnd(Handle(file), here);
}

bool FormsFinish(AVIFILEREC* file) noexcept {
    HMMIO hmmio = Handle(file);
    FormWriter* w = file->pWriter;
    bool complete = true;
    if (w == nullptr || w->forms == 1) {
        // The file as it always was: what is buffered goes out before the
        // sizes that cover it are settled.
        complete = mmioFlush(hmmio);
        complete = mmioAscend(hmmio, &file->ckList, 0) == 0 && complete; // end movi
        mmioKeepSizeCurrent(hmmio, 1, -1, 0);
        complete = IndexWrite(file) && complete;
        complete = mmioFlush(hmmio) && complete;
        mmioKeepSizeCurrent(hmmio, 0, -1, 0);
        complete = mmioAscend(hmmio, &file->ckRiff, 0) == 0 && complete; // end RIFF
        return complete;
    }
    try {
        complete = CloseLaterForm(file, *w);
        complete = mmioFlush(hmmio) && complete;
        complete = WriteOpenDmlHeaders(file, *w) && complete;
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    return complete;
}

void FormsFree(AVIFILEREC* file) noexcept {
    delete file->pWriter;
    file->pWriter = nullptr;
}

} // namespace zebavi::avi
