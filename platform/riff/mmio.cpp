// RIFF chunk services over the system's files (platform/os), with one buffer
// window per handle.
//
// The window holds the bytes [windowStart, windowStart + windowLength) of the
// file as the program sees them; [dirtyBegin, dirtyEnd) of it still has to be
// written. Reads and writes that fall inside the window, or extend it at its
// end, are served from memory; a move elsewhere writes the dirty bytes first.
// An append past the window's end fills it, writes it whole and goes on in the
// next window, so a file written from its start goes out in aligned windows.
// Writes at least as large as the window bypass it, and so does a write
// wholly before the window (a size field settled behind the writing), which
// leaves the window in place; reads of 32 KiB and more that the window does
// not hold bypass it too, bringing the next 8 KiB into the window in the same
// system call. A data chunk read at the index's offset (mmioReadChunk64)
// that does not continue the last read is one system call for its header and
// data, straight into the caller's buffer, and leaves the window alone: a
// host that reads in any order costs what a positioned read of its chunks
// costs. A read that jumps away from the window fills 32 KiB of it rather
// than all of it, and small positioned reads (mmioReadAt64, mmioPeek64) have
// two 16 KiB buffers of their own, so that the scattered fields of a header
// list or an index cost a system call per 16 KiB and leave the window where
// the reading goes on. An I/O error is sticky: every later write and the
// close report failure.
#include "platform/riff/mmio.h"
#include "platform/riff/mmio_test_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/os/file.h"

namespace zebavi {

namespace {

constexpr std::size_t kWindowSize = 256 * 1024;
// Window fills start at a multiple of kAlignment in the file, into a buffer
// aligned the same way: the kernel then copies whole pages from the page
// cache, which is several times faster than a copy whose source and
// destination are misaligned against each other.
constexpr std::size_t kAlignment = 4096;
// A read at least this large that the window does not hold goes straight
// into the caller's buffer, and the same system call fills the window with
// the kFollowing bytes after it: a walk of large chunks then costs one
// system call and one copy per chunk. 8 KiB: in a file that interleaves
// large chunks with small ones (video with sound), the next header and a
// small chunk or two.
constexpr std::size_t kDirectRead = 32 * 1024;
constexpr std::size_t kFollowing = 8 * 1024;
// A read the window does not hold fills it whole where it goes on from the
// window (at most kNearAhead past its end), and with only this much where it
// jumps elsewhere (the headers at the start of a file, a search at an index's
// offset): most such reads need a few bytes there, and a fill costs by its
// size.
constexpr std::size_t kJumpFill = 32 * 1024;
// Small positioned reads (mmioReadAt64, mmioPeek64) that the window does not
// hold fill a second, smaller buffer of their own, so that the fields of a
// header list or an index read one by one cost one system call together and
// the window stays where the reading is.
constexpr std::size_t kSideSize = 16 * 1024;
// A chunk read at most this far past the last read or the window's end
// fills the window again rather than being read on its own.
constexpr std::int64_t kNearAhead = 64 * 1024;
constexpr std::int64_t kLimit = 0x7FFFFFFF; // positions of writes and the 32-bit calls
// Where the 64-bit calls stop: far beyond any file, and far enough below
// 2^63 that a position plus a 32-bit size never overflows.
constexpr std::int64_t kReadLimit = std::int64_t{1} << 62;

std::atomic<std::size_t> g_openHandles{0};

// The header decoder's questions in the services' positions, which are
// never negative and stay below kReadLimit + 2^32.
bool Fits(std::int64_t at, std::size_t count, std::int64_t end) noexcept {
    return riff::Fits(static_cast<std::uint64_t>(at), count, static_cast<std::uint64_t>(end));
}
std::int64_t ChunkEnd(std::int64_t data, std::uint32_t size) noexcept {
    return static_cast<std::int64_t>(riff::End(static_cast<std::uint64_t>(data), size));
}

} // namespace

struct MmioFile {
    os::File file;
    bool canRead = false;
    bool canWrite = false;
    bool failed = false; // a write error happened
    std::int64_t position = 0;
    std::int64_t fileSize = 0; // as the program sees it, window included
    struct AlignedDelete {
        void operator()(unsigned char* p) const noexcept {
            ::operator delete[](p, std::align_val_t{kAlignment});
        }
    };
    std::unique_ptr<unsigned char[], AlignedDelete> window;
    std::int64_t windowStart = 0;
    std::size_t windowLength = 0;
    std::size_t dirtyBegin = 0;
    std::size_t dirtyEnd = 0;
    // Two small buffers for positioned reads, each [start, start + length)
    // of the file, never dirty, dropped by any write; the one used less
    // recently is filled next (an index and the header it is checked
    // against lie in two places).
    struct Side {
        std::unique_ptr<unsigned char[]> bytes;
        std::int64_t start = 0;
        std::size_t length = 0;
    };
    Side sides[2];
    std::size_t sideUsed = 0; // the one used last

    // Writing a file that must open at every moment (mmioKeepSizeCurrent):
    // [0, durable) has reached the file; the writer says where its last
    // whole chunk ends; the size fields kept current claim the end of the
    // last whole chunk that has reached the file, in a write after its data.
    struct LiveSize {
        std::int64_t field = -1; // offset of the 32-bit size field; -1 when none
        std::int64_t data = 0;   // where the data it sizes begins
    };
    std::int64_t durable = 0;
    std::int64_t completeEnd = 0;
    std::int64_t claimed = 0;
    LiveSize live[kLiveSizes];
    // A copy of what is written below keptLimit (mmioKeepCopy).
    std::vector<unsigned char> kept;
    std::size_t keptLimit = 0;

    bool Flush() noexcept;
    // [at, at + count) reached the file.
    void Reached(std::int64_t at, std::size_t count) noexcept;
    // The live size fields brought up to what the file holds.
    void UpdateLiveSizes() noexcept;
    void PatchField(std::int64_t at, std::uint32_t value) noexcept;
    void Keep(const unsigned char* in, std::size_t count) noexcept;
    bool EnsureWindow() noexcept;
    void DropSides() noexcept { sides[0].length = sides[1].length = 0; }
    std::int32_t Read(unsigned char* out, std::int32_t count) noexcept;
    std::int32_t ReadAt(unsigned char* out, std::int32_t count, std::int64_t at) noexcept;
    // A small positioned read through the side buffer used less recently,
    // filled around `at`: the count, -1 on an error, or 0 when it cannot
    // serve the read (no memory, or the file ends inside it).
    std::int32_t ReadThroughSide(unsigned char* out, std::int32_t count, std::int64_t at) noexcept;
    // The fast path of mmioReadChunk64: false when the general path (a seek,
    // a descent, a read) must serve the read instead; else the bytes read.
    bool ReadChunk(std::int64_t at, FOURCC id, unsigned char* out, std::int32_t count,
                   std::int32_t* read) noexcept;
    std::int32_t ReadChunkData(unsigned char* out, std::int32_t count, bool forward) noexcept;
    std::size_t ScanChunks(std::int64_t end, ChunkHeader* out, std::size_t max) noexcept;
    bool Holds(std::int64_t at, std::size_t count) const noexcept {
        return window && at >= windowStart &&
               at + static_cast<std::int64_t>(count) <=
                   windowStart + static_cast<std::int64_t>(windowLength);
    }
    // Reads count bytes at `at` into `out`, and with `follow` the bytes after
    // them into the window, in one call; the window takes what came. The
    // bytes read, of `out` only.
    std::int64_t ReadAroundWindow(unsigned char* header, unsigned char* out, std::size_t count,
                                  bool follow, std::int64_t at) noexcept;
    // Writes at the position, which with the bytes may reach `limit` (kLimit
    // for the 32-bit calls).
    std::int32_t Write(const unsigned char* in, std::int32_t count,
                       std::int64_t limit = kLimit) noexcept;
    bool ExtendTo(std::int64_t end, std::int64_t limit) noexcept;
    bool ReadAll(void* out, std::size_t count) noexcept {
        return Read(static_cast<unsigned char*>(out), static_cast<std::int32_t>(count)) ==
               static_cast<std::int32_t>(count);
    }
    bool WriteAll(const void* in, std::size_t count, std::int64_t limit = kLimit) noexcept {
        return Write(static_cast<const unsigned char*>(in), static_cast<std::int32_t>(count),
                     limit) == static_cast<std::int32_t>(count);
    }
};

namespace {

std::int64_t PreadFull(MmioFile& f, unsigned char* out, std::size_t count, std::int64_t offset) {
    return f.file.ReadAt(out, count, static_cast<std::uint64_t>(offset));
}

bool PwriteFull(MmioFile& f, const unsigned char* in, std::size_t count, std::int64_t offset) {
    return f.file.WriteAt(in, count, static_cast<std::uint64_t>(offset));
}

} // namespace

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

HMMIO mmioOpen(const char* name, void* info, std::uint32_t flags) noexcept {
    if (name == nullptr || info != nullptr) return nullptr;
    if (flags & MMIO_DELETE) {
        (void)os::RemoveFile(name);
        return nullptr;
    }
    os::Access access;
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
    file->fileSize = static_cast<std::int64_t>(size);
    file->durable = file->fileSize;
    g_openHandles.fetch_add(1, std::memory_order_relaxed);
    return file;
}

unsigned mmioClose(HMMIO file, unsigned /*flags*/) noexcept {
    if (file == nullptr) return MMIOERR_CANNOTWRITE;
    const bool flushed = file->Flush();
    const bool closed = file->file.Close();
    delete file;
    g_openHandles.fetch_sub(1, std::memory_order_relaxed);
    return flushed && closed ? 0 : MMIOERR_CANNOTWRITE;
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

std::int32_t mmioWrite(HMMIO file, const void* buffer, std::int32_t count) noexcept {
    if (file == nullptr) return -1;
    if (count > 0 && buffer == nullptr) return -1;
    return file->Write(static_cast<const unsigned char*>(buffer), count);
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
    if (offset > kReadLimit || offset < -kReadLimit) return false;
    *target = base + offset;
    return true;
}

} // namespace

std::int32_t mmioSeek(HMMIO file, std::int32_t offset, int origin) noexcept {
    std::int64_t target;
    if (file == nullptr || !SeekTarget(file, offset, origin, &target)) return -1;
    if (target < 0 || target > kLimit) return -1;
    file->position = target;
    return static_cast<std::int32_t>(target);
}

std::int64_t mmioSeek64(HMMIO file, std::int64_t offset, int origin) noexcept {
    std::int64_t target;
    if (file == nullptr || !SeekTarget(file, offset, origin, &target)) return -1;
    if (target < 0 || (target > kLimit && target > file->fileSize)) return -1;
    file->position = target;
    return target;
}

std::int64_t mmioFileSize(HMMIO file) noexcept {
    return file == nullptr ? -1 : file->fileSize;
}

namespace {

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
            if (!Fits(start, riff::kListHeaderBytes, end) || !file->ReadAll(header + 8, 4)) {
                file->position = start;
                return MMIOERR_CHUNKNOTFOUND;
            }
            h = riff::Decode(header, riff::kListHeaderBytes);
        }
        bool match;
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
    const FOURCC wanted = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) ? ck->fccType : ck->ckid;
    FoundChunk found;
    const unsigned result = Descend(file, end, limit, wanted, flags, &found);
    if (result != 0) return result;
    ck->ckid = found.ckid;
    ck->cksize = found.cksize;
    if (found.isList) ck->fccType = found.fccType;
    *dataOffset = found.dataOffset;
    return 0;
}

} // namespace

unsigned mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CHUNKNOTFOUND;
    const std::int64_t end =
        parent != nullptr ? std::int64_t{parent->dwDataOffset} + parent->cksize : kLimit;
    std::int64_t dataOffset = 0;
    const unsigned result = DescendInto(file, ck, end, kLimit, flags, &dataOffset);
    if (result != 0) return result;
    ck->dwDataOffset = static_cast<std::uint32_t>(dataOffset);
    ck->dwFlags = 0;
    return 0;
}

unsigned mmioDescend64(HMMIO file, MMCKINFO64* ck, const MMCKINFO64* parent,
                       unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CHUNKNOTFOUND;
    std::int64_t end = kReadLimit;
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
    file->position = static_cast<std::int64_t>(ChunkEnd64(*ck));
    return 0;
}

unsigned mmioAscend(HMMIO file, MMCKINFO* ck, unsigned /*flags*/) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTSEEK;
    if (ck->dwFlags & MMIO_DIRTY) {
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
            file->position = end;
            if (!ok) return MMIOERR_CANNOTWRITE;
            ck->cksize = static_cast<std::uint32_t>(size);
        }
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
    unsigned char header[12];
    std::size_t length = 8;
    if (flags & MMIO_CREATERIFF)
        ck->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        ck->ckid = FOURCC_LIST;
    PutLE32(header, ck->ckid);
    PutLE32(header + 4, ck->cksize);
    if (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) {
        PutLE32(header + 8, ck->fccType);
        length = 12;
    }
    const std::int64_t start = file->position;
    if (!file->WriteAll(header, length)) {
        file->position = start;
        return MMIOERR_CANNOTWRITE;
    }
    ck->dwDataOffset = static_cast<std::uint32_t>(start + 8);
    ck->dwFlags = MMIO_DIRTY;
    return 0;
}

std::int32_t mmioWrite64(HMMIO file, const void* buffer, std::int32_t count) noexcept {
    if (file == nullptr) return -1;
    if (count > 0 && buffer == nullptr) return -1;
    return file->Write(static_cast<const unsigned char*>(buffer), count, kReadLimit);
}

unsigned mmioCreateChunk64(HMMIO file, MMCKINFO64* ck, unsigned flags) noexcept {
    if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTWRITE;
    unsigned char header[12];
    std::size_t length = 8;
    if (flags & MMIO_CREATERIFF)
        ck->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        ck->ckid = FOURCC_LIST;
    PutLE32(header, ck->ckid);
    PutLE32(header + 4, ck->cksize);
    if (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) {
        PutLE32(header + 8, ck->fccType);
        length = 12;
    }
    const std::int64_t start = file->position;
    if (!file->WriteAll(header, length, kReadLimit)) {
        file->position = start;
        return MMIOERR_CANNOTWRITE;
    }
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

std::uint64_t mmioSystemCallCount(HMMIO file) noexcept {
    return file == nullptr ? 0 : file->file.SystemCalls();
}

std::size_t mmioOpenCount() noexcept {
    return g_openHandles.load(std::memory_order_relaxed);
}

} // namespace zebavi
