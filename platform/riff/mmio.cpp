// RIFF chunk services: opening and closing a handle, seeking, descending
// into and ascending out of chunks, creating them. The reads and writes
// through the buffer window: mmio_read.cpp, mmio_write.cpp; the state of a
// handle: mmio_file.h.
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/riff/mmio_file.h"

namespace zebavi {

using namespace mmio_detail;

namespace {

// Moves a handle's position through the nested chunks of a RIFF file. mmioOpen makes the MmioFile
// that the other calls work on, and mmioClose flushes and deletes it. A descent searches forward
// from the position, fills in the caller's chunk record and leaves the position behind the header
// it found. An ascent uses that record to go past the chunk; for a chunk from mmioCreateChunk,
// mmioAscend first settles the size. The 32-bit and 64-bit descents share one search and differ in
// their record and in how far they may reach.
std::atomic<std::size_t> g_openHandles{0};

} // namespace

HMMIO mmioOpen(const char* name, void* info, std::uint32_t flags) noexcept {
    if (name == nullptr || info != nullptr) return nullptr;
    // A delete opens nothing, so the result is null whether or not the file could be removed.
    if (flags & MMIO_DELETE) {
        (void)os::RemoveFile(name);
        return nullptr;
    }
    os::Access access;
    // The low two bits choose the access; a value that is neither MMIO_READ nor MMIO_WRITE gives
    // both.
    switch (flags & 3u) {
    case MMIO_READ:
        access = os::Access::kRead;
        break;
    case MMIO_WRITE:
        access = os::Access::kWrite;
        break;
    default:
        access = os::Access::kReadWrite;
        break;
    }
    const bool create = (flags & MMIO_CREATE) != 0;
    // Nothing could be written to a new file opened for reading.
    if (create && access == os::Access::kRead) return nullptr;
    auto* file = new (std::nothrow) MmioFile();
    if (file == nullptr) return nullptr;
    std::uint64_t size = 0;
    if (!file->file.Open(name, access, create, &size)) {
        delete file;
        return nullptr;
    }
    file->canRead = access != os::Access::kWrite;
    file->canWrite = access != os::Access::kRead;
    // Open takes the size after emptying the file, so with create this starts at 0.
    file->fileSize = static_cast<std::int64_t>(size);
    file->durable = file->fileSize;
    g_openHandles.fetch_add(1, std::memory_order_relaxed);
    return file;
}

unsigned mmioClose(HMMIO file, unsigned /*flags*/) noexcept {
    if (file == nullptr) return MMIOERR_CANNOTWRITE;
    // The flush needs the file still open. Its result is kept apart from that of Close, so a
    // failed flush still closes the file and frees the record: the handle is gone whatever is
    // returned.
    const bool flushed = file->Flush();
    const bool closed = file->file.Close();
    delete file;
    g_openHandles.fetch_sub(1, std::memory_order_relaxed);
    return flushed && closed ? 0 : MMIOERR_CANNOTWRITE;
}

namespace {

// The target of a seek by `offset` from `origin`; false for an unknown origin
// or an offset no file position is near.
bool SeekTarget(const MmioFile* file, std::int64_t offset, int origin,
                std::int64_t* target) noexcept {
    std::int64_t base;
    switch (origin) {
    case MMIO_SEEK_SET:
        base = 0;
        break;
    case MMIO_SEEK_CUR:
        base = file->position;
        break;
    case MMIO_SEEK_END:
        base = file->fileSize;
        break;
    default:
        return false;
    }
    // Bounded before the addition, so that a huge 64-bit offset cannot overflow the sum.
    if (offset > kReadLimit || offset < -kReadLimit) return false;
    *target = base + offset;
    return true;
}

} // namespace

std::int32_t mmioSeek(HMMIO file, std::int32_t offset, int origin) noexcept {
    std::int64_t target;
    if (file == nullptr || !SeekTarget(file, offset, origin, &target)) return -1;
    // The end of the file is no bound here: the position may lie beyond it, and a failed seek
    // leaves it where it was.
    if (target < 0 || target > kLimit) return -1;
    file->position = target;
    return static_cast<std::int32_t>(target);
}

std::int64_t mmioSeek64(HMMIO file, std::int64_t offset, int origin) noexcept {
    std::int64_t target;
    if (file == nullptr || !SeekTarget(file, offset, origin, &target)) return -1;
    // A position beyond kLimit is accepted only up to the file's present end, so a longer file can
    // be reached in full.
    if (target < 0 || (target > kLimit && target > file->fileSize)) return -1;
    file->position = target;
    return target;
}

std::int64_t mmioFileSize(HMMIO file) noexcept {
    return file == nullptr ? -1 : file->fileSize;
}

namespace {

// The answer of one search, wide enough for both record types. For RIFF and LIST, dataOffset is
// the place of the type, which counts as the first 4 bytes of the data.
struct FoundChunk {
    FOURCC ckid;
    std::uint32_t cksize;
    FOURCC fccType; // RIFF and LIST only
    bool isList;
    std::int64_t dataOffset;
};

// The search of mmioDescend: headers must lie whole before `end`, and the
// walk gives up where passing a chunk would go beyond `limit`.
unsigned Descend(MmioFile* file, std::int64_t end, std::int64_t limit, FOURCC wanted,
                 unsigned flags, FoundChunk* found) noexcept {
    // Each pass looks at one header. A failure puts the position back to the start of the chunk
    // that could not be read or passed, not to where the search began.
    for (;;) {
        const std::int64_t start = file->position;
        // The header must lie whole inside the parent's data.
        if (!Fits(start, riff::kHeaderBytes, end)) return MMIOERR_CHUNKNOTFOUND;
        unsigned char header[12];
        if (file->Holds(start, 8)) {
            // The common case of a walk: the header is in the window.
            std::memcpy(header, file->window.get() + (start - file->windowStart), 8);
            file->position = start + 8;
        } else if (!file->ReadAll(header, 8)) {
            file->position = start;
            return MMIOERR_CHUNKNOTFOUND;
        }
        riff::Header h = riff::Decode(header, 8);
        if (h.IsList()) {
            // The type is read from the position, which the first 8 bytes left at start + 8. A
            // list whose type does not fit ends the search, even if another kind of chunk is
            // wanted.
            if (!Fits(start, riff::kListHeaderBytes, end) || !file->ReadAll(header + 8, 4)) {
                file->position = start;
                return MMIOERR_CHUNKNOTFOUND;
            }
            h = riff::Decode(header, riff::kListHeaderBytes);
        }
        bool match;
        // The order matters when several flags are set: MMIO_FINDCHUNK wins. Without a flag the
        // next chunk matches, whatever it is.
        if (flags & MMIO_FINDCHUNK)
            match = h.id == wanted;
        else if (flags & MMIO_FINDRIFF)
            match = h.id == FOURCC_RIFF && h.type == wanted;
        else if (flags & MMIO_FINDLIST)
            match = h.id == FOURCC_LIST && h.type == wanted;
        else
            match = true;
        if (match) {
            *found = {h.id, h.size, h.type, h.IsList(), start + 8};
            return 0;
        }
        // Passing a list skips all it holds, so the search stays on one level. A chunk at 12 with
        // size 16 has its data at 20, and the next header is at 36.
        const std::int64_t next = ChunkEnd(start + 8, h.size);
        if (next > limit) {
            file->position = start;
            return MMIOERR_CHUNKNOTFOUND;
        }
        file->position = next;
    }
}

// What a descent searches for in the record, and what it fills in there.
template <typename Record>
unsigned DescendInto(MmioFile* file, Record* ck, std::int64_t end, std::int64_t limit,
                     unsigned flags, std::int64_t* dataOffset) noexcept {
    // The record is both question and answer, so the key is taken out before the fields are
    // overwritten.
    const FOURCC wanted = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) ? ck->fccType : ck->ckid;
    FoundChunk found;
    const unsigned result = Descend(file, end, limit, wanted, flags, &found);
    if (result != 0) return result;
    // Reached only on success: a failed search leaves the record untouched. fccType keeps its old
    // value for a chunk that is neither RIFF nor LIST.
    ck->ckid = found.ckid;
    ck->cksize = found.cksize;
    if (found.isList) ck->fccType = found.fccType;
    *dataOffset = found.dataOffset;
    return 0;
}

} // namespace

unsigned mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CHUNKNOTFOUND;
    // Summed in 64 bits, so a large cksize cannot wrap. A parent with data at 8 and size 100 ends
    // at 108, and the last header that fits starts at 100.
    const std::int64_t end =
        parent != nullptr ? std::int64_t{parent->dwDataOffset} + parent->cksize : kLimit;
    std::int64_t dataOffset = 0;
    const unsigned result = DescendInto(file, ck, end, kLimit, flags, &dataOffset);
    if (result != 0) return result;
    ck->dwDataOffset = static_cast<std::uint32_t>(dataOffset);
    // Clears MMIO_DIRTY, so that mmioAscend skips this chunk instead of rewriting its size.
    ck->dwFlags = 0;
    return 0;
}

unsigned mmioDescend64(HMMIO file, MMCKINFO64* ck, const MMCKINFO64* parent,
                       unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CHUNKNOTFOUND;
    std::int64_t end = kReadLimit;
    // Compared as unsigned before the cast to a signed offset. A parent that starts at kReadLimit
    // or later sets no bound of its own.
    if (parent != nullptr && parent->qwDataOffset < static_cast<std::uint64_t>(kReadLimit))
        end = static_cast<std::int64_t>(parent->qwDataOffset) + parent->cksize;
    std::int64_t dataOffset = 0;
    const unsigned result = DescendInto(file, ck, end, kReadLimit, flags, &dataOffset);
    if (result != 0) return result;
    ck->qwDataOffset = static_cast<std::uint64_t>(dataOffset);
    return 0;
}

std::size_t mmioScanChunks64(HMMIO file, const MMCKINFO64* parent, ChunkHeader* out,
                             std::size_t max) noexcept {
    if (file == nullptr || out == nullptr || !file->canRead) return 0;
    std::int64_t end = kReadLimit;
    if (parent != nullptr && parent->qwDataOffset < static_cast<std::uint64_t>(kReadLimit))
        end = static_cast<std::int64_t>(parent->qwDataOffset) + parent->cksize;
    return file->ScanChunks(end, out, max);
}

unsigned mmioAscend64(HMMIO file, const MMCKINFO64* ck) noexcept {
    if (file == nullptr || ck == nullptr ||
        ck->qwDataOffset > static_cast<std::uint64_t>(kReadLimit))
        return MMIOERR_CANNOTSEEK;
    // Only the position moves: unlike mmioAscend, this writes neither a size nor a fill byte.
    file->position = static_cast<std::int64_t>(ChunkEnd64(*ck));
    return 0;
}

unsigned mmioAscend(HMMIO file, MMCKINFO* ck, unsigned /*flags*/) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTSEEK;
    if (ck->dwFlags & MMIO_DIRTY) {
        // The size is what lies between the data offset and the position now. With data at 20 and
        // the position at 25 it is 5: the field at 16 is set to 5 if it differs, and a zero goes
        // to 25.
        const std::int64_t size = file->position - std::int64_t{ck->dwDataOffset};
        if (size < 0 || size > 0xFFFFFFFFll) return MMIOERR_CANNOTWRITE;
        const std::int64_t end = file->position;
        // Bytes skipped by a seek past the end become zeros in the file.
        if (!file->ExtendTo(end, kLimit)) return MMIOERR_CANNOTEXPAND;
        if (static_cast<std::uint32_t>(size) != ck->cksize) {
            unsigned char field[4];
            PutLE32(field, static_cast<std::uint32_t>(size));
            // The size field precedes the data (for RIFF and LIST, their type).
            const std::int64_t fieldAt = std::int64_t{ck->dwDataOffset} - 4;
            if (fieldAt < 0) return MMIOERR_CANNOTWRITE;
            file->position = fieldAt;
            const bool ok = file->WriteAll(field, 4);
            // Restored before the result is checked, so the position is back at the end of the
            // data even after a failed write.
            file->position = end;
            if (!ok) return MMIOERR_CANNOTWRITE;
            ck->cksize = static_cast<std::uint32_t>(size);
        }
        // The fill byte is not counted in cksize.
        if (size & 1) {
            const unsigned char zero = 0;
            if (!file->WriteAll(&zero, 1)) return MMIOERR_CANNOTWRITE;
        }
        return 0;
    }
    const std::int64_t next = ChunkEnd(ck->dwDataOffset, ck->cksize);
    if (next > kLimit) return MMIOERR_CANNOTSEEK;
    file->position = next;
    return 0;
}

unsigned mmioCreateChunk(HMMIO file, MMCKINFO* ck, unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTWRITE;
    const std::int64_t start =
        file->WriteChunkHeader(&ck->ckid, ck->cksize, ck->fccType, flags, mmio_detail::kLimit);
    if (start < 0) return MMIOERR_CANNOTWRITE;
    // The data begins after the id and the size, so the type of a RIFF or LIST chunk counts
    // towards its size.
    ck->dwDataOffset = static_cast<std::uint32_t>(start + 8);
    // Tells mmioAscend to settle the size from the position rather than trust cksize.
    ck->dwFlags = MMIO_DIRTY;
    return 0;
}

std::uint64_t mmioSystemCallCount(HMMIO file) noexcept {
    return file == nullptr ? 0 : file->file.SystemCalls();
}

std::size_t mmioOpenCount() noexcept {
    // Relaxed order is enough for a plain count that guards no other data.
    return g_openHandles.load(std::memory_order_relaxed);
}

} // namespace zebavi
