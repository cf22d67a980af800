// RIFF chunk services: buffered file I/O with chunk descent, ascent and
// creation, over the system's files.
//
// RIFF layout that these services read and write (little-endian):
//
//   offset  size  field
//   0       4     ckid      four bytes in file order ("RIFF", "LIST", "avih", ...)
//   4       4     cksize    size of the data that follows (for RIFF/LIST including fccType)
//   8       4     fccType   RIFF and LIST only: the form or list type
//   8|12    ...   data; one zero fill byte follows data of odd size
//
// The 32-bit calls (mmioSeek, mmioWrite, mmioDescend, mmioAscend,
// mmioCreateChunk, MMCKINFO) keep positions signed 32-bit: a seek, write or
// descent past 2^31 - 1 fails. Reading goes on past it: mmioRead reads at
// any position, and the 64-bit calls (mmioSeek64, mmioDescend64,
// mmioAscend64 with MMCKINFO64) reach chunks anywhere in a file of any size;
// so does writing with mmioWrite64, mmioCreateChunk64 and
// mmioAscendCreated64. A handle is used by one thread
// at a time; separate handles may be used on separate threads.
#pragma once

#include <cstdint>

#include <zebavi40.h> // MMIO_READ, MMIO_WRITE, ... open flags

#include "platform/base/byte_order.h"
#include "platform/base/riff_header.h"

namespace zebavi {

inline constexpr FOURCC FOURCC_RIFF = riff::kRiff;
inline constexpr FOURCC FOURCC_LIST = riff::kList;

// Chunk information record.
struct MMCKINFO {
    FOURCC ckid = 0;
    std::uint32_t cksize = 0;       // data size (of RIFF/LIST: including the type)
    FOURCC fccType = 0;             // RIFF/LIST type
    std::uint32_t dwDataOffset = 0; // file offset of the data (of RIFF/LIST: of the type)
    std::uint32_t dwFlags = 0;      // MMIO_DIRTY for a chunk made by mmioCreateChunk
};

// The same record with a 64-bit data offset, for the reading calls that
// reach past 2^31 - 1.
struct MMCKINFO64 {
    FOURCC ckid = 0;
    std::uint32_t cksize = 0;
    FOURCC fccType = 0;
    std::uint64_t qwDataOffset = 0;
    std::uint32_t dwFlags = 0; // MMIO_DIRTY for a chunk made by mmioCreateChunk64
};

// The 32-bit record of a chunk in the 64-bit one.
[[nodiscard]] constexpr MMCKINFO64 Wide(const MMCKINFO& ck) noexcept {
    return {ck.ckid, ck.cksize, ck.fccType, ck.dwDataOffset};
}

struct MmioFile;
using HMMIO = MmioFile*;

// mmioSeek origins.
inline constexpr int MMIO_SEEK_SET = 0;
inline constexpr int MMIO_SEEK_CUR = 1;
inline constexpr int MMIO_SEEK_END = 2;

// mmioDescend search flags; mmioCreateChunk flags.
inline constexpr unsigned MMIO_FINDCHUNK = 0x0010;
inline constexpr unsigned MMIO_FINDRIFF = 0x0020;
inline constexpr unsigned MMIO_FINDLIST = 0x0040;
inline constexpr unsigned MMIO_CREATERIFF = 0x0020;
inline constexpr unsigned MMIO_CREATELIST = 0x0040;
inline constexpr std::uint32_t MMIO_DIRTY = 0x10000000u;

// Results of mmioDescend, mmioAscend, mmioCreateChunk, mmioClose: 0 is success.
inline constexpr unsigned MMIOERR_CHUNKNOTFOUND = 265;
inline constexpr unsigned MMIOERR_CANNOTREAD = 259;
inline constexpr unsigned MMIOERR_CANNOTWRITE = 260;
inline constexpr unsigned MMIOERR_CANNOTSEEK = 261;
inline constexpr unsigned MMIOERR_CANNOTEXPAND = 262;
inline constexpr unsigned MMIOERR_OUTOFMEMORY = 258;
inline constexpr unsigned MMIOERR_CANNOTOPEN = 257;

// Opens name. Access bits (flags & 3): MMIO_READ read only, MMIO_WRITE write
// only, MMIO_READWRITE (and 3) read and write. MMIO_CREATE creates the file or
// truncates it to 0. MMIO_DELETE deletes the file and returns null (whether or
// not it could be deleted). Share flags and the other open flags are accepted
// and ignored. `info` must be null. Returns the handle at position 0, or null.
[[nodiscard]] HMMIO mmioOpen(const char* name, void* info, std::uint32_t flags) noexcept;

// Writes what is buffered and closes; 0, or MMIOERR_CANNOTWRITE when buffered
// data could not be written (the handle is closed either way).
unsigned mmioClose(HMMIO file, unsigned flags) noexcept;

// Moves count bytes from or to the current position, across chunk ends.
// Returns the count moved (less at the end of the file for a read), or -1 on
// failure (a write without write access, an I/O error, a negative count, a
// write that would pass 2^31 - 1).
[[nodiscard]] std::int32_t mmioRead(HMMIO file, void* buffer, std::int32_t count) noexcept;
[[nodiscard]] std::int32_t mmioWrite(HMMIO file, const void* buffer, std::int32_t count) noexcept;

// New position, or -1 when the target is negative or past 2^31 - 1. Seeking
// past the end is allowed; skipped bytes become file content (zeros) once
// something is written beyond them.
std::int32_t mmioSeek(HMMIO file, std::int32_t offset, int origin) noexcept;

// Reads count bytes at offset, leaving the position and the buffer window
// as they are: from the window when it holds them, else (up to 8 KiB) from a
// small buffer of its own that it fills around the offset, else with one
// read of the file into the buffer. For the scattered small reads of an
// index or a header list, which would each fill the window. The count read,
// less at the end of the file, or -1.
[[nodiscard]] std::int32_t mmioReadAt64(HMMIO file, std::int64_t offset, void* buffer,
                                        std::int32_t count) noexcept;

// Reads a data chunk the index knows: as mmioSeek64 to offset, then
// mmioDescend64 (flags 0) and, when the header found there has the id `id`,
// mmioRead of count bytes of its data (the chunk's size does not limit them).
// kRead with the count read, less only at the end of the file or on an
// error, the position after them; kCannotSeek when the seek fails;
// kNoSuchChunk when there is no chunk header there or it has another id, the
// position as the descent leaves it. A chunk the buffer window does not hold
// goes straight into the buffer with one system call for its header and data
// (and, when the read continues the last one, the bytes after it into the
// window), so the buffer may hold bytes of the file after kNoSuchChunk.
enum class ChunkReadResult : std::uint8_t { kRead, kCannotSeek, kNoSuchChunk };
struct ChunkReadOutcome {
    ChunkReadResult result;
    std::int32_t count; // bytes read, for kRead
};
[[nodiscard]] ChunkReadOutcome mmioReadChunk64(HMMIO file, std::int64_t offset, FOURCC id,
                                               void* buffer, std::int32_t count) noexcept;

// The chunk header at offset, read as mmioReadAt64 reads: ckid, cksize,
// qwDataOffset, and fccType for RIFF and LIST. 0, or MMIOERR_CHUNKNOTFOUND
// when the file does not hold the whole header there.
[[nodiscard]] unsigned mmioPeek64(HMMIO file, std::int64_t offset, MMCKINFO64* ck) noexcept;

// Where the next chunk begins: after the data and its fill byte.
[[nodiscard]] constexpr std::uint64_t ChunkEnd64(const MMCKINFO64& ck) noexcept {
    return riff::End(ck.qwDataOffset, ck.cksize);
}

// The 64-bit seek of the reading path: the new position, or -1 when the
// target is negative, or lies past 2^31 - 1 and past the end of the file
// (below 2^31 it may pass the end, as with mmioSeek).
std::int64_t mmioSeek64(HMMIO file, std::int64_t offset, int origin) noexcept;

// The file's size as the program sees it (what is buffered included); -1
// for a null handle.
[[nodiscard]] std::int64_t mmioFileSize(HMMIO file) noexcept;

// Reads the chunk header at the current position (flags 0), or searches
// forward for ck->ckid (MMIO_FINDCHUNK), or for a RIFF (MMIO_FINDRIFF) or
// LIST (MMIO_FINDLIST) of type ck->fccType, passing every other chunk whole
// with its fill byte. Fails (MMIOERR_CHUNKNOTFOUND) at the end of the
// parent's data, at the end of the file when parent is null, or when no whole
// header can be read. Success fills ckid, cksize, dwDataOffset (and fccType
// for RIFF and LIST), clears dwFlags and leaves the position at the data
// (past the type for RIFF and LIST).
[[nodiscard]] unsigned mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent,
                                   unsigned flags) noexcept;

// mmioDescend at any position, for reading: without a parent the search
// ends at the end of the file.
[[nodiscard]] unsigned mmioDescend64(HMMIO file, MMCKINFO64* ck, const MMCKINFO64* parent,
                                     unsigned flags) noexcept;

// Moves past a chunk that is read (its data and fill byte), at any position.
[[nodiscard]] unsigned mmioAscend64(HMMIO file, const MMCKINFO64* ck) noexcept;

// The headers of the chunks that follow one another from the position on,
// as mmioDescend64 (flags 0) and mmioAscend64 in turn would find and pass
// them: up to `max` of them, stopping before a RIFF or LIST header, before a
// header that does not lie whole inside the parent's data (or the file), and
// at the end of the file. The position ends after the last chunk given. For
// the walk of a movie list, whose chunks are read straight out of the buffer
// window without a call per chunk.
struct ChunkHeader {
    FOURCC ckid;
    std::uint32_t cksize;
    std::uint64_t offset; // of the header
};
[[nodiscard]] std::size_t mmioScanChunks64(HMMIO file, const MMCKINFO64* parent, ChunkHeader* out,
                                           std::size_t max) noexcept;

// Leaves the chunk. For a chunk made by mmioCreateChunk (MMIO_DIRTY) the
// size is the current position minus dwDataOffset; when it differs from
// cksize it is written into the header and cksize; odd data gets one zero
// fill byte. The position ends after the data, rounded up to even.
[[nodiscard]] unsigned mmioAscend(HMMIO file, MMCKINFO* ck, unsigned flags) noexcept;

// Writes a chunk header at the current position: ckid (RIFF or LIST with
// MMIO_CREATERIFF / MMIO_CREATELIST, followed by fccType) and the declared
// cksize. Sets dwDataOffset and MMIO_DIRTY; leaves the position at the data.
[[nodiscard]] unsigned mmioCreateChunk(HMMIO file, MMCKINFO* ck, unsigned flags) noexcept;

// --- Writing at any position, and a written file that opens at every moment.

// mmioWrite without the 32-bit limit on the position.
[[nodiscard]] std::int32_t mmioWrite64(HMMIO file, const void* buffer, std::int32_t count) noexcept;

// mmioCreateChunk and the ascent of a chunk it made (the size settled from
// the position, a fill byte after odd data), at any position.
[[nodiscard]] unsigned mmioCreateChunk64(HMMIO file, MMCKINFO64* ck, unsigned flags) noexcept;
[[nodiscard]] unsigned mmioAscendCreated64(HMMIO file, MMCKINFO64* ck) noexcept;

// Writes what the buffer window holds to the file. False on an error, which
// is sticky as every write error is.
[[nodiscard]] bool mmioFlush(HMMIO file) noexcept;

// Size fields kept current on disk as the file is written, so that a writer
// that stops at any moment leaves sound chunk sizes: the field at
// `fieldOffset` (a form's or a list's size) is set to the end of the last
// whole chunk (mmioSetCompleteEnd) that has reached the file, less
// `dataOffset`, in a write of its own after that chunk's data. It is set
// each time the window goes out (two small positioned writes per window)
// and when a chunk ends within what the file already holds (a chunk written
// straight to the file). Writing must go on from the end of the last whole
// chunk, as a movie list's does.
// Slots 0 to kLiveSizes - 1; a field set to -1 stops keeping one.
inline constexpr std::size_t kLiveSizes = 2;
void mmioKeepSizeCurrent(HMMIO file, std::size_t slot, std::int64_t fieldOffset,
                         std::int64_t dataOffset) noexcept;
void mmioSetCompleteEnd(HMMIO file, std::int64_t end) noexcept;

// Keeps a copy of every byte written below `limit` from now on (for a
// header that is written again later on a file opened for writing only); a
// lower limit drops what lies past it. mmioKeptCopy gives it, null when
// nothing is kept; *size receives how many bytes the copy holds.
void mmioKeepCopy(HMMIO file, std::size_t limit) noexcept;
[[nodiscard]] const unsigned char* mmioKeptCopy(HMMIO file, std::size_t* size) noexcept;

} // namespace zebavi
