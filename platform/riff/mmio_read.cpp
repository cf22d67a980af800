// Reading through the buffer window: plain reads, positioned reads through
// the side buffers, a data chunk read at the index's offset, the scan of a
// movie list's headers (the window's rules: mmio_file.h).
#include <algorithm>
#include <cstring>

#include "platform/riff/mmio_file.h"

namespace zebavi {

using namespace mmio_detail;

bool MmioFile::EnsureWindow() noexcept {
    if (window) return true;
    window.reset(static_cast<unsigned char*>(
        ::operator new[](kWindowSize, std::align_val_t{kAlignment}, std::nothrow)));
    return window != nullptr;
}

std::int32_t MmioFile::Read(unsigned char* out, std::int32_t count) noexcept {
    if (!canRead || count < 0) return -1;
    if (count == 0) return 0; // the buffer may be null
    // The common case, a small read inside the window (chunk headers, small chunks).
    const std::int64_t at = position - windowStart;
    if (window && at >= 0 && at + count <= static_cast<std::int64_t>(windowLength)) {
        std::memcpy(out, window.get() + at, static_cast<std::size_t>(count));
        position += count;
        return count;
    }
    std::int64_t left = count;
    std::int64_t done = 0;
    while (left > 0) {
        const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
        if (position >= windowStart && position < windowEnd) {
            const std::int64_t take = std::min<std::int64_t>(left, windowEnd - position);
            std::memcpy(out + done, window.get() + (position - windowStart),
                        static_cast<std::size_t>(take));
            position += take;
            done += take;
            left -= take;
            continue;
        }
        // Outside the window: the window's dirty bytes go to the file first,
        // so that what is read from the file is up to date.
        (void)Flush();
        if (left >= static_cast<std::int64_t>(kDirectRead) && EnsureWindow()) {
            const os::File::Piece pieces[] = {{out + done, static_cast<std::size_t>(left)},
                                              {window.get(), kFollowing}};
            const std::int64_t n =
                file.ReadScatter(pieces, 2, static_cast<std::uint64_t>(position));
            if (n < 0) return done > 0 ? static_cast<std::int32_t>(done) : -1;
            if (n == 0) break; // end of the file
            const std::int64_t taken = std::min<std::int64_t>(n, left);
            position += taken;
            done += taken;
            left -= taken;
            windowStart = position;
            windowLength = static_cast<std::size_t>(n - taken);
            continue; // a short transfer goes on through the loop
        }
        if (left >= static_cast<std::int64_t>(kWindowSize) || !EnsureWindow()) {
            const std::int64_t n =
                PreadFull(*this, out + done, static_cast<std::size_t>(left), position);
            if (n < 0) return done > 0 ? static_cast<std::int32_t>(done) : -1;
            position += n;
            done += n;
            break;
        }
        const bool onward =
            windowLength > 0 && position >= windowEnd && position - windowEnd < kNearAhead;
        const std::int64_t start = position & ~static_cast<std::int64_t>(kAlignment - 1);
        const std::int64_t n =
            PreadFull(*this, window.get(), onward ? kWindowSize : kJumpFill, start);
        windowStart = start;
        windowLength = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n < 0) return done > 0 ? static_cast<std::int32_t>(done) : -1;
        if (n <= position - start) break; // end of the file
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t MmioFile::ReadAt(unsigned char* out, std::int32_t count, std::int64_t at) noexcept {
    if (!canRead || count < 0 || at < 0 || at > kReadLimit) return -1;
    if (count == 0) return 0;
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    if (window && at >= windowStart && at + count <= windowEnd) {
        std::memcpy(out, window.get() + (at - windowStart), static_cast<std::size_t>(count));
        return count;
    }
    const auto size = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < 2; ++i) {
        const Side& b = sides[i];
        if (b.length != 0 && at >= b.start &&
            at + count <= b.start + static_cast<std::int64_t>(b.length)) {
            std::memcpy(out, b.bytes.get() + (at - b.start), size);
            sideUsed = i;
            return count;
        }
    }
    if (size <= kSideSize / 2) {
        const std::int32_t served = ReadThroughSide(out, count, at);
        if (served != 0) return served;
    }
    if (dirtyEnd > dirtyBegin && at < windowEnd && at + count > windowStart) (void)Flush();
    const std::int64_t n = PreadFull(*this, out, size, at);
    return n < 0 ? -1 : static_cast<std::int32_t>(n);
}

std::int32_t MmioFile::ReadThroughSide(unsigned char* out, std::int32_t count,
                                       std::int64_t at) noexcept {
    Side& fill = sides[1 - sideUsed];
    if (!fill.bytes) fill.bytes.reset(new (std::nothrow) unsigned char[kSideSize]);
    if (!fill.bytes) return 0;
    const std::int64_t start = at & ~static_cast<std::int64_t>(kAlignment - 1);
    // Bytes of the window that the file does not have yet go there first.
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    if (dirtyEnd > dirtyBegin && start < windowEnd &&
        start + static_cast<std::int64_t>(kSideSize) > windowStart)
        (void)Flush();
    // One call: what a short transfer leaves out is read again when needed.
    const os::File::Piece piece{fill.bytes.get(), kSideSize};
    const std::int64_t n = file.ReadScatter(&piece, 1, static_cast<std::uint64_t>(start));
    fill.start = start;
    fill.length = n > 0 ? static_cast<std::size_t>(n) : 0;
    sideUsed = 1 - sideUsed;
    if (n < 0) return -1;
    // Short of the end of the read: the end of the file, or a transfer cut
    // short; the plain read tells them apart.
    if (n < at - start + count) return 0;
    std::memcpy(out, fill.bytes.get() + (at - start), static_cast<std::size_t>(count));
    return count;
}

std::int64_t MmioFile::ReadAroundWindow(unsigned char* header, unsigned char* out,
                                        std::size_t count, bool follow, std::int64_t at) noexcept {
    follow = follow && EnsureWindow();
    if (follow) (void)Flush(); // the window's memory is about to be reused
    os::File::Piece pieces[os::File::kMaxPieces];
    std::size_t used = 0;
    if (header != nullptr) pieces[used++] = {header, 8};
    pieces[used++] = {out, count};
    if (follow) pieces[used++] = {window.get(), kFollowing};
    const std::int64_t n = file.ReadScatter(pieces, used, static_cast<std::uint64_t>(at));
    const std::int64_t before = header != nullptr ? 8 : 0;
    const std::int64_t wanted = before + static_cast<std::int64_t>(count);
    // The window's memory changed only when bytes went past `out`.
    if (follow && n > wanted) {
        windowStart = at + wanted;
        windowLength = static_cast<std::size_t>(n - wanted);
    }
    return n < 0 ? -1 : n;
}

std::int32_t MmioFile::ReadChunkData(unsigned char* out, std::int32_t count,
                                     bool forward) noexcept {
    const auto size = static_cast<std::size_t>(count);
    if (count == 0 || Holds(position, size)) {
        if (count != 0) std::memcpy(out, window.get() + (position - windowStart), size);
        position += count;
        return count;
    }
    // The part the window holds, then the rest straight into the buffer.
    std::size_t part = 0;
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    if (window && position >= windowStart && position < windowEnd) {
        part = static_cast<std::size_t>(windowEnd - position);
        std::memcpy(out, window.get() + (position - windowStart), part);
        position += static_cast<std::int64_t>(part);
    }
    // A walk forward goes on through the window where the rest is small:
    // one large aligned fill and a copy cost less than a system call per
    // chunk.
    if (forward && size - part < kDirectRead) {
        const std::int32_t more = Read(out + part, count - static_cast<std::int32_t>(part));
        return static_cast<std::int32_t>(part) + std::max(more, 0);
    }
    (void)Flush(); // the bytes after the window may be in the file only
    const std::int64_t n = ReadAroundWindow(nullptr, out + part, size - part, forward, position);
    const std::int64_t got = std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(size - part));
    position += got;
    if (part + static_cast<std::size_t>(got) == size) return count;
    // A short transfer: the rest as a plain read takes it.
    const auto done = static_cast<std::int32_t>(part + static_cast<std::size_t>(got));
    const std::int32_t more = Read(out + done, count - done);
    return done + std::max(more, 0);
}

bool MmioFile::ReadChunk(std::int64_t at, FOURCC id, unsigned char* out, std::int32_t count,
                         std::int32_t* read) noexcept {
    // What the general path refuses or treats on its own: a seek it would
    // fail, a list header, a count it would not read.
    if (!canRead || count < 0 || (count > 0 && out == nullptr) || at < 0 || at > kReadLimit ||
        (at > kLimit && at > fileSize) || id == FOURCC_RIFF || id == FOURCC_LIST)
        return false;
    // A read a little ahead of the last one (a fill byte or a few chunks of
    // other streams between) or of the window is a walk forward through the
    // file (in file order, or one stream of an interleaved file): the window
    // serves it. A system call costs as much as copying tens of kilobytes,
    // so one large fill and a copy out of it cost less than a call per
    // chunk. Anything else is read straight into the caller's buffer.
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowLength);
    const bool forward = (at >= position && at - position < kNearAhead) ||
                         (window && at >= windowEnd && at - windowEnd < kNearAhead);
    unsigned char header[8];
    if (Holds(at, 8)) {
        std::memcpy(header, window.get() + (at - windowStart), 8);
        if (GetLE32(header) != id) return false;
        position = at + 8;
        *read = ReadChunkData(out, count, forward);
        return true;
    }
    // Small chunks forward fill the whole window, as a plain read does.
    if (forward && static_cast<std::size_t>(count) < kDirectRead) return false;
    (void)Flush();
    const auto size = static_cast<std::size_t>(count);
    const std::int64_t n = ReadAroundWindow(header, out, size, forward, at);
    if (n < 8 || GetLE32(header) != id) return false;
    const std::int64_t got = std::min<std::int64_t>(n - 8, count);
    position = at + 8 + got;
    *read = static_cast<std::int32_t>(got);
    if (got < count) *read += std::max(Read(out + got, count - *read), 0);
    return true;
}

std::size_t MmioFile::ScanChunks(std::int64_t end, ChunkHeader* out, std::size_t max) noexcept {
    std::size_t found = 0;
    while (found < max) {
        const std::int64_t start = position;
        if (!Fits(start, riff::kHeaderBytes, end)) break;
        unsigned char header[8];
        if (Holds(start, 8)) {
            std::memcpy(header, window.get() + (start - windowStart), 8);
        } else {
            const bool read = ReadAll(header, 8); // fills the window
            position = start;
            if (!read) break;
        }
        const riff::Header h = riff::Decode(header, 8);
        if (h.IsList()) break;
        out[found++] = {h.id, h.size, static_cast<std::uint64_t>(start)};
        position = ChunkEnd(start + 8, h.size);
    }
    return found;
}

std::int32_t mmioRead(HMMIO file, void* buffer, std::int32_t count) noexcept {
    if (file == nullptr) return -1;
    if (count > 0 && buffer == nullptr) return -1;
    return file->Read(static_cast<unsigned char*>(buffer), count);
}

std::int32_t mmioReadAt64(HMMIO file, std::int64_t offset, void* buffer,
                          std::int32_t count) noexcept {
    if (file == nullptr) return -1;
    if (count > 0 && buffer == nullptr) return -1;
    return file->ReadAt(static_cast<unsigned char*>(buffer), count, offset);
}

ChunkReadOutcome mmioReadChunk64(HMMIO file, std::int64_t offset, FOURCC id, void* buffer,
                                 std::int32_t count) noexcept {
    if (file == nullptr) return {ChunkReadResult::kCannotSeek, 0};
    std::int32_t read = 0;
    if (file->ReadChunk(offset, id, static_cast<unsigned char*>(buffer), count, &read))
        return {ChunkReadResult::kRead, read};
    if (mmioSeek64(file, offset, MMIO_SEEK_SET) < 0) return {ChunkReadResult::kCannotSeek, 0};
    MMCKINFO64 chunk{};
    if (mmioDescend64(file, &chunk, nullptr, 0) != 0 || chunk.ckid != id)
        return {ChunkReadResult::kNoSuchChunk, 0};
    if (count < 0) return {ChunkReadResult::kRead, 0}; // not read: never equal to the count
    return {ChunkReadResult::kRead, std::max(mmioRead(file, buffer, count), 0)};
}

unsigned mmioPeek64(HMMIO file, std::int64_t offset, MMCKINFO64* ck) noexcept {
    if (ck == nullptr) return MMIOERR_CHUNKNOTFOUND;
    unsigned char header[12];
    const std::int32_t got = mmioReadAt64(file, offset, header, 12);
    if (got < 8) return MMIOERR_CHUNKNOTFOUND;
    const riff::Header h = riff::Decode(header, static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < h.Bytes()) return MMIOERR_CHUNKNOTFOUND;
    *ck = MMCKINFO64{};
    ck->ckid = h.id;
    ck->cksize = h.size;
    ck->fccType = h.type;
    ck->qwDataOffset = static_cast<std::uint64_t>(offset) + 8;
    return 0;
}

} // namespace zebavi
