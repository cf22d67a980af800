// The chunk index: create, append, load from idx1, rebuild from the movie
// list (index_walk.cpp), write as idx1, and the two lookups. Entry layout:
// index.h.
#include "avi/index.h"

#include <new>

#include <zebavi40.h>

#include "avi/index_lookup.h"
#include "avi/index_offsets.h"
#include "platform/base/locked_block.h"

namespace zebavi::avi {

namespace {

constexpr std::uint32_t kEntrySize = sizeof(AVIINDEXENTRY);
constexpr std::uint32_t kMaxCapacity = kMaxIndexEntries;
// mmioWrite takes a signed 32-bit count: larger writes go in pieces.
constexpr std::uint32_t kMaxTransfer = 0x40000000u;
// idx1 is read in pieces of this many bytes, each small enough to stay in the
// cache while its offsets are made absolute.
constexpr std::uint32_t kLoadPiece = 128 * 1024;

// The lookup tables of the record, made on first use; null when no memory.
avi::IndexLookup* Lookup(AVIFILEREC* file) noexcept {
    if (file->pLookup == nullptr) file->pLookup = new (std::nothrow) avi::IndexLookup();
    return file->pLookup;
}

bool WriteInPieces(HMMIO hmmio, const unsigned char* bytes, std::uint32_t size) noexcept {
    while (size != 0) {
        const std::uint32_t piece = size < kMaxTransfer ? size : kMaxTransfer;
        const auto count = static_cast<std::int32_t>(piece);
        if (mmioWrite(hmmio, bytes, count) != count) return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

// Bytes from the current position to the end of the file; -1 when unknown.
std::int64_t BytesLeft(HMMIO hmmio) noexcept {
    const std::int64_t here = mmioSeek64(hmmio, 0, MMIO_SEEK_CUR);
    const std::int64_t end = mmioFileSize(hmmio);
    if (here < 0 || end < 0) return -1;
    return end - here;
}

enum class Standing : std::uint8_t { kThere, kElsewhere, kUnread };

// Whether a chunk with the entry's id (for a record: a LIST of its type)
// begins at the absolute offset; kUnread when the file could not be read.
Standing EntryStandsAt(HMMIO hmmio, const AVIINDEXENTRY& entry, std::uint64_t offset) noexcept {
    unsigned char header[12];
    const bool isList = (entry.dwFlags & AVIIF_LIST) != 0;
    const std::int32_t length = isList ? 12 : 4;
    // A read that leaves the position and the buffer window where they are.
    const std::int32_t got = mmioReadAt64(hmmio, static_cast<std::int64_t>(offset), header, length);
    if (got < 0) return Standing::kUnread;
    if (got != length) return Standing::kElsewhere;
    const bool there = isList ? GetLE32(header) == FOURCC_LIST && GetLE32(header + 8) == entry.ckid
                              : GetLE32(header) == entry.ckid;
    return there ? Standing::kThere : Standing::kElsewhere;
}

// What the offsets of a loaded idx1 are relative to: the movie data offset,
// as in every file this library writes. Some writers (GStreamer's avimux)
// store absolute offsets instead; the first entry tells them apart, and
// only when it does not point at its chunk as a relative offset but does as
// an absolute one are the offsets taken as absolute. False when a read
// failed: the offsets cannot be told apart, and a guess would leave every
// entry pointing beside its chunk.
bool OffsetBase(HMMIO hmmio, const AVIINDEXENTRY* entries, std::uint32_t count,
                std::uint32_t moviOffset, std::uint32_t* base) noexcept {
    *base = moviOffset;
    if (count == 0) return true;
    const AVIINDEXENTRY& first = entries[0];
    const Standing relative =
        EntryStandsAt(hmmio, first, std::uint64_t{first.dwChunkOffset} + moviOffset);
    if (relative != Standing::kElsewhere) return relative == Standing::kThere;
    const Standing absolute = EntryStandsAt(hmmio, first, first.dwChunkOffset);
    if (absolute == Standing::kThere) *base = 0;
    return absolute != Standing::kUnread;
}

// Resizes the block to `capacity` entries; with `toFill`, the added entries
// are left unset (room that the caller writes before reading). On failure the
// index keeps its old block (locked again at whatever address it now has) and
// capacity.
bool Grow(AVIFILEREC* file, std::uint32_t capacity, bool toFill = false) noexcept {
    MemUnlock(file->hIndex);
    const std::uint32_t bytes = capacity * kEntrySize;
    const HGLOBAL grown =
        toFill ? MemReAllocToFill(file->hIndex, bytes) : MemReAlloc(file->hIndex, bytes);
    if (grown != 0) file->hIndex = grown;
    file->lpIndex = static_cast<AVIINDEXENTRY*>(MemLock(file->hIndex));
    if (grown == 0 || file->lpIndex == nullptr) return false;
    file->dwIndexCapacity = capacity;
    return true;
}

// Keeps the high 32 bits of the offset of entry `position`, the next one.
bool NoteHigh(AVIFILEREC* file, std::uint32_t position, std::uint64_t offset) noexcept {
    const auto high = static_cast<std::uint32_t>(offset >> 32);
    if (file->pOffsets == nullptr) {
        if (high == 0) return true;
        file->pOffsets = new (std::nothrow) IndexOffsets();
        if (file->pOffsets == nullptr) return false;
    }
    return file->pOffsets->Note(position, high);
}

} // namespace

bool IndexCreate(AVIFILEREC* file) noexcept {
    LockedBlock block = LockedBlock::Own(MemAlloc(kIndexGrowth * kEntrySize));
    if (!block) return false;
    file->lpIndex = block.As<AVIINDEXENTRY>();
    file->hIndex = block.ReleaseLocked(); // locked until IndexFree
    file->dwIndexCount = 0;
    file->dwIndexCapacity = kIndexGrowth;
    return true;
}

bool IndexAppend(AVIFILEREC* file, const MMCKINFO* chunk, std::uint32_t flags) noexcept {
    const FOURCC id = (flags & 1) ? chunk->fccType : chunk->ckid;
    // The header offset in 32 bits, as the entry has always held it.
    const std::uint32_t offset = chunk->dwDataOffset - 8;
    return IndexAppendAt(file, id, flags, offset, chunk->cksize);
}

bool IndexAppendAt(AVIFILEREC* file, FOURCC id, std::uint32_t flags, std::uint64_t offset,
                   std::uint32_t length) noexcept {
    if (file->hIndex == 0) return false;
    if (file->dwIndexCount >= file->dwIndexCapacity) {
        if (file->dwIndexCapacity > kMaxCapacity - kIndexGrowth) return false;
        if (!Grow(file, file->dwIndexCapacity + kIndexGrowth)) return false;
    }
    if (!NoteHigh(file, file->dwIndexCount, offset)) return false;
    AVIINDEXENTRY& entry = file->lpIndex[file->dwIndexCount];
    entry.ckid = id;
    entry.dwChunkLength = length;
    entry.dwChunkOffset = static_cast<std::uint32_t>(offset);
    entry.dwFlags = flags;
    ++file->dwIndexCount;
    return true;
}

void IndexAppendChunks(AVIFILEREC* file, const ChunkHeader* chunks, std::size_t count,
                       std::uint32_t growth) noexcept {
    if (file->hIndex == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        const ChunkHeader& chunk = chunks[i];
        // The common case stays in this loop: room in the block, and no
        // offset past 4 GiB to keep apart.
        if (file->dwIndexCount == file->dwIndexCapacity) (void)IndexReserve(file, growth);
        if (file->dwIndexCount == file->dwIndexCapacity || file->pOffsets != nullptr ||
            (chunk.offset >> 32) != 0) {
            (void)IndexAppendAt(file, chunk.ckid, 0, chunk.offset, chunk.cksize);
            continue;
        }
        AVIINDEXENTRY& entry = file->lpIndex[file->dwIndexCount++];
        entry.ckid = chunk.ckid;
        entry.dwFlags = 0;
        entry.dwChunkOffset = static_cast<std::uint32_t>(chunk.offset);
        entry.dwChunkLength = chunk.cksize;
    }
}

bool IndexReserve(AVIFILEREC* file, std::uint32_t extra) noexcept {
    if (file->hIndex == 0 || extra > kMaxCapacity - file->dwIndexCount) return false;
    const std::uint32_t needed = file->dwIndexCount + extra;
    return needed <= file->dwIndexCapacity || Grow(file, needed, true);
}

bool IndexTakeAdded(AVIFILEREC* file, std::uint32_t added, std::uint64_t base) noexcept {
    AVIINDEXENTRY* first = file->lpIndex + file->dwIndexCount;
    for (std::uint32_t i = 0; i < added; ++i) {
        const std::uint32_t position = file->dwIndexCount;
        const std::uint64_t offset = base + first[i].dwChunkOffset;
        if (!NoteHigh(file, position, offset)) return false;
        first[i].dwChunkOffset = static_cast<std::uint32_t>(offset);
        ++file->dwIndexCount;
    }
    return true;
}

bool IndexLoad(AVIFILEREC* file, const MMCKINFO64& idx1, std::uint32_t room) noexcept {
    const std::uint32_t size = idx1.cksize;
    const std::uint32_t count = size / kEntrySize;
    // A size beyond the end of the file could never be read in full: fail
    // before asking for the memory.
    const std::int64_t left = BytesLeft(file->hmmioFile);
    if (left < 0 || size > left) return false;
    if (room > kMaxCapacity - count) room = 0; // too many to have room for: grown later
    // Every byte is read into the block before anything else reads it.
    LockedBlock block =
        LockedBlock::Own(MemAllocToFill(room == 0 ? size : (count + room) * kEntrySize));
    if (!block) return false;
    auto* entries = block.As<AVIINDEXENTRY>();
    // The block is read in pieces at their offsets (the first ones from the
    // window the descent filled, the rest straight from the file), each made
    // absolute while the cache still holds it; the first entry tells what the
    // offsets are relative to. In a first form that runs close to 4 GiB an
    // absolute offset may pass 2^32: its high part goes to the offsets table.
    HMMIO hmmio = file->hmmioFile;
    std::uint32_t base = 0;
    std::uint32_t done = 0; // entries made absolute
    for (std::uint32_t at = 0; at < size;) {
        const std::uint32_t piece = size - at < kLoadPiece ? size - at : kLoadPiece;
        const auto length = static_cast<std::int32_t>(piece);
        if (mmioReadAt64(hmmio, static_cast<std::int64_t>(idx1.qwDataOffset) + at,
                         block.Bytes() + at, length) != length)
            return false;
        if (at == 0 && !OffsetBase(hmmio, entries, count, file->dwMoviOffset, &base)) return false;
        at += piece;
        for (const std::uint32_t whole = at / kEntrySize; done < whole; ++done) {
            const std::uint32_t relative = entries[done].dwChunkOffset;
            const std::uint32_t absolute = relative + base;
            entries[done].dwChunkOffset = absolute;
            if ((absolute < relative || file->pOffsets != nullptr) &&
                !NoteHigh(file, done, std::uint64_t{relative} + base))
                return false;
        }
    }
    if (mmioAscend64(hmmio, &idx1) != 0) return false;
    file->hIndex = block.ReleaseLocked(); // locked until IndexFree
    file->lpIndex = entries;
    file->dwIndexCount = count;
    file->dwIndexCapacity = room == 0 ? count : count + room;
    return true;
}

bool IndexWrite(AVIFILEREC* file) noexcept {
    if (file->lpIndex == nullptr) return false;
    const std::uint32_t count = file->dwIndexCount;
    MMCKINFO chunk{};
    chunk.ckid = FOURCC_idx1;
    chunk.cksize = count * kEntrySize;
    if (mmioCreateChunk(file->hmmioFile, &chunk, 0) != 0) return false;
    for (std::uint32_t i = 0; i < count; ++i)
        file->lpIndex[i].dwChunkOffset -= file->dwMoviOffset;
    if (!WriteInPieces(file->hmmioFile, reinterpret_cast<const unsigned char*>(file->lpIndex),
                       count * kEntrySize))
        return false;
    return mmioAscend(file->hmmioFile, &chunk, 0) == 0;
}

bool IndexWriteFirstForm(AVIFILEREC* file) noexcept {
    if (file->lpIndex == nullptr) return false;
    HMMIO hmmio = file->hmmioFile;
    const std::uint32_t count = file->dwIndexCount;
    MMCKINFO chunk{};
    chunk.ckid = FOURCC_idx1;
    chunk.cksize = count * kEntrySize;
    if (mmioCreateChunk(hmmio, &chunk, 0) != 0) return false;
    // The entries stay absolute: later forms' indexes are made from them.
    constexpr std::uint32_t kPiece = 512;
    AVIINDEXENTRY piece[kPiece];
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = count - done < kPiece ? count - done : kPiece;
        for (std::uint32_t i = 0; i < n; ++i) {
            piece[i] = file->lpIndex[done + i];
            piece[i].dwChunkOffset -= file->dwMoviOffset;
        }
        if (!WriteInPieces(hmmio, reinterpret_cast<const unsigned char*>(piece), n * kEntrySize))
            return false;
        done += n;
    }
    return mmioAscend(hmmio, &chunk, 0) == 0;
}

void IndexFree(AVIFILEREC* file) noexcept {
    if (file->hIndex != 0) {
        MemUnlock(file->hIndex);
        MemFree(file->hIndex);
    }
    file->hIndex = 0;
    file->lpIndex = nullptr;
    file->dwIndexCount = 0;
    file->dwIndexCapacity = 0;
    delete file->pLookup;
    file->pLookup = nullptr;
    delete file->pOffsets;
    file->pOffsets = nullptr;
}

std::uint64_t IndexEntryOffset(const AVIFILEREC* file, std::uint32_t position) noexcept {
    const std::uint32_t high = file->pOffsets != nullptr ? file->pOffsets->High(position) : 0;
    return (std::uint64_t{high} << 32) | file->lpIndex[position].dwChunkOffset;
}

bool IndexFindByStream(AVIFILEREC* file, std::uint16_t stream, std::int32_t n, std::int32_t* length,
                       std::uint32_t* flags, std::uint16_t* kind, std::uint32_t* offset) noexcept {
    std::uint64_t wide = 0;
    if (!IndexFindByStream64(file, stream, n, length, flags, kind,
                             offset != nullptr ? &wide : nullptr))
        return false;
    if (offset != nullptr) *offset = static_cast<std::uint32_t>(wide); // the entry's own field
    return true;
}

bool IndexFindByStream64(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                         std::int32_t* length, std::uint32_t* flags, std::uint16_t* kind,
                         std::uint64_t* offset) noexcept {
    if (file->lpIndex == nullptr || n < 0) return false;
    const std::uint16_t prefix = ReadingStreamPrefix(stream);
    std::uint32_t position = 0;
    avi::IndexLookup* lookup = Lookup(file);
    const auto ordinal = static_cast<std::uint32_t>(n);
    const bool found =
        lookup != nullptr
            ? lookup->FindByPrefix(file->lpIndex, file->dwIndexCount, prefix, ordinal, &position)
            : avi::IndexLookup::Scan(file->lpIndex, file->dwIndexCount, 0xFFFFu, prefix, ordinal,
                                     &position);
    if (!found) return false;
    const AVIINDEXENTRY& entry = file->lpIndex[position];
    if (length != nullptr) *length = static_cast<std::int32_t>(entry.dwChunkLength);
    if (flags != nullptr) *flags = entry.dwFlags;
    if (kind != nullptr) *kind = static_cast<std::uint16_t>(entry.ckid >> 16);
    if (offset != nullptr) *offset = IndexEntryOffset(file, position);
    return true;
}

namespace {

// The position of the n-th entry with exactly this id.
bool FindById(AVIFILEREC* file, std::uint16_t n, FOURCC id, std::uint32_t* position) noexcept {
    if (file->lpIndex == nullptr) return false;
    avi::IndexLookup* lookup = Lookup(file);
    return lookup != nullptr ? lookup->FindById(file->lpIndex, file->dwIndexCount, id, n, position)
                             : avi::IndexLookup::Scan(file->lpIndex, file->dwIndexCount,
                                                      0xFFFFFFFFu, id, n, position);
}

} // namespace

std::int32_t IndexFindById(AVIFILEREC* file, std::uint16_t n, FOURCC id) noexcept {
    std::uint32_t position = 0;
    if (!FindById(file, n, id, &position)) return -1;
    return static_cast<std::int32_t>(file->lpIndex[position].dwChunkOffset);
}

std::int64_t IndexFindById64(AVIFILEREC* file, std::uint16_t n, FOURCC id) noexcept {
    std::uint32_t position = 0;
    if (!FindById(file, n, id, &position)) return -1;
    return static_cast<std::int64_t>(IndexEntryOffset(file, position));
}

} // namespace zebavi::avi
