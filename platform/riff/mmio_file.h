// The state of one handle of the RIFF chunk services (over the system's
// files, platform/os, with one buffer window per handle), shared by the files
// that implement them: mmio.cpp (open, close, seek, descend, ascend, create),
// mmio_read.cpp (the reads through the window) and mmio_write.cpp (the
// writes, and the sizes kept current on disk). Only they include it.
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/riff_header.h"
#include "platform/os/file.h"
#include "platform/riff/mmio.h"

namespace zebavi::mmio_detail {

inline constexpr std::size_t kWindowSize = 256 * 1024;
// Window fills start at a multiple of kAlignment in the file, into a buffer
// aligned the same way: the kernel then copies whole pages from the page
// cache, which is several times faster than a copy whose source and
// destination are misaligned against each other.
inline constexpr std::size_t kAlignment = 4096;
// A read at least this large that the window does not hold goes straight
// into the caller's buffer, and the same system call fills the window with
// the kFollowing bytes after it: a walk of large chunks then costs one
// system call and one copy per chunk. 8 KiB: in a file that interleaves
// large chunks with small ones (video with sound), the next header and a
// small chunk or two.
inline constexpr std::size_t kDirectRead = 32 * 1024;
inline constexpr std::size_t kFollowing = 8 * 1024;
// A read the window does not hold fills it whole where it goes on from the
// window (at most kNearAhead past its end), and with only this much where it
// jumps elsewhere (the headers at the start of a file, a search at an index's
// offset): most such reads need a few bytes there, and a fill costs by its
// size.
inline constexpr std::size_t kJumpFill = 32 * 1024;
// Small positioned reads (mmioReadAt64, mmioPeek64) that the window does not
// hold fill a second, smaller buffer of their own, so that the fields of a
// header list or an index read one by one cost one system call together and
// the window stays where the reading is.
inline constexpr std::size_t kSideSize = 16 * 1024;
// A chunk read at most this far past the last read or the window's end
// fills the window again rather than being read on its own.
inline constexpr std::int64_t kNearAhead = 64 * 1024;
inline constexpr std::int64_t kLimit = 0x7FFFFFFF; // positions of writes and the 32-bit calls
// Where the 64-bit calls stop: far beyond any file, and far enough below
// 2^63 that a position plus a 32-bit size never overflows.
inline constexpr std::int64_t kReadLimit = std::int64_t{1} << 62;

// The header decoder's questions in the services' positions, which are
// never negative and stay below kReadLimit + 2^32.
inline bool Fits(std::int64_t at, std::size_t count, std::int64_t end) noexcept {
    return riff::Fits(static_cast<std::uint64_t>(at), count, static_cast<std::uint64_t>(end));
}
inline std::int64_t ChunkEnd(std::int64_t data, std::uint32_t size) noexcept {
    return static_cast<std::int64_t>(riff::End(static_cast<std::uint64_t>(data), size));
}

} // namespace zebavi::mmio_detail

namespace zebavi {

struct MmioFile {
    os::File file;
    bool canRead = false;
    bool canWrite = false;
    bool failed = false; // a write error happened
    std::int64_t position = 0;
    std::int64_t fileSize = 0; // as the program sees it, window included
    struct AlignedDelete {
        void operator()(unsigned char* p) const noexcept {
            ::operator delete[](p, std::align_val_t{mmio_detail::kAlignment});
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
    // Writes at the position, which with the bytes may reach `limit` (mmio_detail::kLimit
    // for the 32-bit calls).
    std::int32_t Write(const unsigned char* in, std::int32_t count,
                       std::int64_t limit = mmio_detail::kLimit) noexcept;
    bool ExtendTo(std::int64_t end, std::int64_t limit) noexcept;
    // Writes a chunk's header at the position (with its type for
    // MMIO_CREATERIFF / MMIO_CREATELIST, which also set *ckid), reaching at
    // most `limit`; gives where it starts, or -1 with the position unchanged.
    std::int64_t WriteChunkHeader(FOURCC* ckid, std::uint32_t cksize, FOURCC fccType,
                                  unsigned flags, std::int64_t limit) noexcept;
    bool ReadAll(void* out, std::size_t count) noexcept {
        return Read(static_cast<unsigned char*>(out), static_cast<std::int32_t>(count)) ==
               static_cast<std::int32_t>(count);
    }
    bool WriteAll(const void* in, std::size_t count,
                  std::int64_t limit = mmio_detail::kLimit) noexcept {
        return Write(static_cast<const unsigned char*>(in), static_cast<std::int32_t>(count),
                     limit) == static_cast<std::int32_t>(count);
    }
};

namespace mmio_detail {

inline std::int64_t PreadFull(MmioFile& f, unsigned char* out, std::size_t count,
                              std::int64_t offset) {
    return f.file.ReadAt(out, count, static_cast<std::uint64_t>(offset));
}

inline bool PwriteFull(MmioFile& f, const unsigned char* in, std::size_t count,
                       std::int64_t offset) {
    return f.file.WriteAt(in, count, static_cast<std::uint64_t>(offset));
}

} // namespace mmio_detail

} // namespace zebavi
