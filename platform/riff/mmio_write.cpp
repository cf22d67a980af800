// Writing through the buffer window, at any position, and the sizes kept
// current on disk while a file is written (the window's rules: mmio_file.h).
#include <algorithm>
#include <cstring>

#include "platform/riff/mmio_file.h"

namespace zebavi {

using namespace mmio_detail;

bool MmioFile::Flush() noexcept {
    if (dirtyEnd > dirtyBegin) {
        const std::int64_t at = windowStart + static_cast<std::int64_t>(dirtyBegin);
        const std::size_t count = dirtyEnd - dirtyBegin;
        dirtyBegin = dirtyEnd = 0;
        if (PwriteFull(*this, window.get() + (at - windowStart), count, at))
            Reached(at, count);
        else
            failed = true;
    }
    dirtyBegin = dirtyEnd = 0;
    return !failed;
}

std::int32_t MmioFile::Write(const unsigned char* in, std::int32_t count,
                             std::int64_t limit) noexcept {
    if (!canWrite || failed || count < 0) return -1;
    if (position + count > limit) return -1;
    if (count == 0) return 0; // the buffer may be null
    DropSides();
    if (position < static_cast<std::int64_t>(keptLimit)) Keep(in, static_cast<std::size_t>(count));
    const auto size = static_cast<std::size_t>(count);
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    const bool fits = window && position >= windowStart && position <= windowEnd &&
                      position - windowStart + count <= static_cast<std::int64_t>(kWindowSize);
    if (fits) {
        const auto at = static_cast<std::size_t>(position - windowStart);
        std::memcpy(window.get() + at, in, size);
        if (dirtyEnd == dirtyBegin) {
            dirtyBegin = at;
            dirtyEnd = at + size;
        } else {
            dirtyBegin = std::min(dirtyBegin, at);
            dirtyEnd = std::max(dirtyEnd, at + size);
        }
        windowLength = std::max(windowLength, at + size);
    } else if (window && position == windowEnd && size < kWindowSize) {
        // Appending past the window's end: fill the window, write it whole,
        // and go on in the next window with the rest, so that a file written
        // from its start goes out in aligned, full windows.
        const std::size_t room = kWindowSize - windowLength;
        std::memcpy(window.get() + windowLength, in, room);
        if (dirtyEnd == dirtyBegin) dirtyBegin = windowLength;
        dirtyEnd = kWindowSize;
        windowLength = kWindowSize;
        if (!Flush()) return -1;
        windowStart += static_cast<std::int64_t>(kWindowSize);
        windowLength = size - room;
        std::memcpy(window.get(), in + room, windowLength);
        dirtyBegin = 0;
        dirtyEnd = windowLength;
    } else if (window && position + count <= windowStart && size < kWindowSize) {
        // Wholly before the window, in bytes already flushed (a size field
        // settled behind the writing): straight to the file, and the window
        // goes on where it was instead of being flushed and moved twice.
        if (!PwriteFull(*this, in, size, position)) {
            failed = true;
            return -1;
        }
        Reached(position, size);
    } else {
        if (!Flush()) return -1;
        if (size >= kWindowSize || !EnsureWindow()) {
            // Large writes go straight to the file; the window is dropped, as
            // it may hold bytes that this write replaces.
            windowLength = 0;
            if (!PwriteFull(*this, in, size, position)) {
                failed = true;
                return -1;
            }
            Reached(position, size);
        } else {
            windowStart = position;
            windowLength = size;
            std::memcpy(window.get(), in, size);
            dirtyBegin = 0;
            dirtyEnd = size;
        }
    }
    position += count;
    fileSize = std::max(fileSize, position);
    return count;
}

bool MmioFile::ExtendTo(std::int64_t end, std::int64_t limit) noexcept {
    static const unsigned char zeros[4096] = {};
    const std::int64_t here = position;
    position = fileSize;
    while (position < end) {
        const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(end - position, 4096));
        if (Write(zeros, piece, limit) != piece) {
            position = here;
            return false;
        }
    }
    position = here;
    return true;
}

// The window goes out in file order and before anything is written past it,
// so what lies before a write that reached the file is there too (bytes a
// seek skipped read as zeros).
void MmioFile::Reached(std::int64_t at, std::size_t count) noexcept {
    durable = std::max(durable, at + static_cast<std::int64_t>(count));
    UpdateLiveSizes();
}

void MmioFile::UpdateLiveSizes() noexcept {
    // A chunk that ends past what the file holds is claimed once it is all
    // there. The window goes out while the next chunk is being written, so
    // every chunk that ended before has then reached the file.
    if (completeEnd > durable) return;
    const std::int64_t claim = completeEnd;
    if (claim <= claimed) return;
    claimed = claim;
    for (const LiveSize& size : live)
        if (size.field >= 0 && claim >= size.data)
            PatchField(size.field, static_cast<std::uint32_t>(claim - size.data));
}

// A size field behind the writing: into the window where it lies there (so
// that a later flush of the window carries it), and straight to the file
// where the file already has its bytes, in a write of its own after the data
// it sizes, so that the file never claims what it does not hold.
void MmioFile::PatchField(std::int64_t at, std::uint32_t value) noexcept {
    unsigned char field[4];
    PutLE32(field, value);
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    if (window && at < windowEnd && at + 4 > windowStart) {
        const std::int64_t from = std::max(at, windowStart), to = std::min(at + 4, windowEnd);
        const auto offset = static_cast<std::size_t>(from - windowStart);
        const auto length = static_cast<std::size_t>(to - from);
        std::memcpy(window.get() + offset, field + (from - at), length);
        if (dirtyEnd == dirtyBegin) {
            dirtyBegin = offset;
            dirtyEnd = offset + length;
        } else {
            dirtyBegin = std::min(dirtyBegin, offset);
            dirtyEnd = std::max(dirtyEnd, offset + length);
        }
    }
    if (at + 4 <= durable && !PwriteFull(*this, field, 4, at)) failed = true;
    if (at < static_cast<std::int64_t>(keptLimit)) {
        const std::int64_t here = position;
        position = at;
        Keep(field, 4);
        position = here;
    }
}

void MmioFile::Keep(const unsigned char* in, std::size_t count) noexcept {
    const auto at = static_cast<std::size_t>(position);
    const std::size_t end = std::min(keptLimit, at + count);
    if (end <= at) return;
    try {
        if (kept.size() < end) kept.resize(end);
    } catch (const std::bad_alloc&) {
        keptLimit = 0; // no copy rather than a wrong one
        kept.clear();
        return;
    }
    std::memcpy(kept.data() + at, in, end - at);
}

std::int32_t mmioWrite(HMMIO file, const void* buffer, std::int32_t count) noexcept {
    if (file == nullptr) return -1;
    if (count > 0 && buffer == nullptr) return -1;
    return file->Write(static_cast<const unsigned char*>(buffer), count);
}

std::int32_t mmioWrite64(HMMIO file, const void* buffer, std::int32_t count) noexcept {
    if (file == nullptr) return -1;
    if (count > 0 && buffer == nullptr) return -1;
    return file->Write(static_cast<const unsigned char*>(buffer), count, kReadLimit);
}

std::int64_t MmioFile::WriteChunkHeader(FOURCC* ckid, std::uint32_t cksize, FOURCC fccType,
                                        unsigned flags, std::int64_t limit) noexcept {
    unsigned char header[12];
    std::size_t length = 8;
    if (flags & MMIO_CREATERIFF)
        *ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        *ckid = FOURCC_LIST;
    PutLE32(header, *ckid);
    PutLE32(header + 4, cksize);
    if (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) {
        PutLE32(header + 8, fccType);
        length = 12;
    }
    const std::int64_t start = position;
    if (!WriteAll(header, length, limit)) {
        position = start;
        return -1;
    }
    return start;
}

unsigned mmioCreateChunk64(HMMIO file, MMCKINFO64* ck, unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTWRITE;
    const std::int64_t start =
        file->WriteChunkHeader(&ck->ckid, ck->cksize, ck->fccType, flags, kReadLimit);
    if (start < 0) return MMIOERR_CANNOTWRITE;
    ck->qwDataOffset = static_cast<std::uint64_t>(start) + 8;
    ck->dwFlags = MMIO_DIRTY;
    return 0;
}

unsigned mmioAscendCreated64(HMMIO file, MMCKINFO64* ck) noexcept {
    if (file == nullptr || ck == nullptr || !(ck->dwFlags & MMIO_DIRTY) ||
        ck->qwDataOffset > static_cast<std::uint64_t>(kReadLimit))
        return MMIOERR_CANNOTSEEK;
    const std::int64_t dataOffset = static_cast<std::int64_t>(ck->qwDataOffset);
    const std::int64_t size = file->position - dataOffset;
    if (size < 0 || size > 0xFFFFFFFFll) return MMIOERR_CANNOTWRITE;
    const std::int64_t end = file->position;
    if (!file->ExtendTo(end, kReadLimit)) return MMIOERR_CANNOTEXPAND;
    if (static_cast<std::uint32_t>(size) != ck->cksize) {
        unsigned char field[4];
        PutLE32(field, static_cast<std::uint32_t>(size));
        file->position = dataOffset - 4;
        const bool ok = file->WriteAll(field, 4, kReadLimit);
        file->position = end;
        if (!ok) return MMIOERR_CANNOTWRITE;
        ck->cksize = static_cast<std::uint32_t>(size);
    }
    if (size & 1) {
        const unsigned char zero = 0;
        if (!file->WriteAll(&zero, 1, kReadLimit)) return MMIOERR_CANNOTWRITE;
    }
    return 0;
}

bool mmioFlush(HMMIO file) noexcept {
    return file != nullptr && file->Flush();
}

void mmioKeepSizeCurrent(HMMIO file, std::size_t slot, std::int64_t fieldOffset,
                         std::int64_t dataOffset) noexcept {
    if (file == nullptr || slot >= kLiveSizes) return;
    file->live[slot] = {fieldOffset, dataOffset};
    file->claimed = 0; // the new field is set at the next chance
}

void mmioSetCompleteEnd(HMMIO file, std::int64_t end) noexcept {
    if (file == nullptr) return;
    file->completeEnd = end;
    file->UpdateLiveSizes();
}

void mmioKeepCopy(HMMIO file, std::size_t limit) noexcept {
    if (file == nullptr) return;
    file->keptLimit = limit;
    if (file->kept.size() > limit) file->kept.resize(limit);
}

const unsigned char* mmioKeptCopy(HMMIO file, std::size_t* size) noexcept {
    if (file == nullptr || file->keptLimit == 0) {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    if (size != nullptr) *size = file->kept.size();
    return file->kept.data();
}

} // namespace zebavi
