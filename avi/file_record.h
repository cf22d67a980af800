// The file record: everything the library knows about one open AVI file.
// AVIOPEN makes it in a locked global block and returns its address; AVICLOSE
// frees it. Fields 1 to 15 are those every part of the AVI code shares; the
// next two belong to the chunk index: its lookup cache (see index.h) and the
// high parts of offsets past 4 GiB (see index_offsets.h); the next to the
// writing of movie data past the first form (write_later_forms.h); the last
// is where the last walk over the display chunks stood
// (read_display_chunks.cpp).
#pragma once

#include <cstdint>

#include "platform/base/memory.h"
#include "platform/riff/mmio.h"

namespace zebavi::avi {

struct AVIINDEXENTRY;
class IndexLookup;
class IndexOffsets;
struct FormWriter;

// Write states of a created file; a file opened for reading stays in AVISTATE_HEADER.
inline constexpr std::int16_t AVISTATE_HEADER = 0;     // inside hdrl, after avih
inline constexpr std::int16_t AVISTATE_STREAMLIST = 1; // inside the open strl
inline constexpr std::int16_t AVISTATE_MOVIE = 2;      // inside movi

// True when the open flags create a file: access bits MMIO_WRITE (1) or 3,
// which both have bit 0 set; MMIO_READ (0) and MMIO_READWRITE (2) open an
// existing file for reading.
[[nodiscard]] constexpr bool CreatesFile(std::uint32_t openFlags) noexcept {
    return (openFlags & MMIO_WRITE) != 0;
}

inline constexpr FOURCC FOURCC_AVI = MakeFourCC('A', 'V', 'I', ' ');
inline constexpr FOURCC FOURCC_hdrl = MakeFourCC('h', 'd', 'r', 'l');
inline constexpr FOURCC FOURCC_avih = MakeFourCC('a', 'v', 'i', 'h');
inline constexpr FOURCC FOURCC_strl = MakeFourCC('s', 't', 'r', 'l');
inline constexpr FOURCC FOURCC_strh = MakeFourCC('s', 't', 'r', 'h');
inline constexpr FOURCC FOURCC_strf = MakeFourCC('s', 't', 'r', 'f');
inline constexpr FOURCC FOURCC_strd = MakeFourCC('s', 't', 'r', 'd');
inline constexpr FOURCC FOURCC_movi = MakeFourCC('m', 'o', 'v', 'i');
inline constexpr FOURCC FOURCC_rec = MakeFourCC('r', 'e', 'c', ' ');
inline constexpr FOURCC FOURCC_idx1 = MakeFourCC('i', 'd', 'x', '1');
inline constexpr FOURCC FOURCC_JUNK = MakeFourCC('J', 'U', 'N', 'K');
inline constexpr FOURCC FOURCC_DISP = MakeFourCC('D', 'I', 'S', 'P');

// Where the last walk over the first form's display chunks stood: the form's
// header, the display chunk it reached, that chunk's number and the file
// position just after its header. A walk to that number or a later one goes
// on from here; anything written through the record's handle forgets it.
struct DisplayChunkCursor {
    bool valid = false;
    std::uint16_t number = 0;
    MMCKINFO form{};
    MMCKINFO display{};
    std::int64_t position = 0;
};

} // namespace zebavi::avi

// The record type is named in the C header, so it lives outside the namespace.
struct AVIFILEREC {
    zebavi::HGLOBAL hRecord;             // the block holding this record
    std::int16_t wState;                 // AVISTATE_*
    std::uint32_t dwOpenFlags;           // the host's open flags, stored when the open succeeds
    zebavi::HMMIO hmmioFile;             // the file's chunk-services handle
    zebavi::MMCKINFO ckRiff;             // RIFF form of type "AVI "
    zebavi::MMCKINFO ckList;             // LIST hdrl or movi
    zebavi::MMCKINFO ckStreamList;       // LIST strl
    std::uint16_t wStreamCount;          // streams created so far
    std::uint32_t dwMoviOffset;          // file offset of the movi list's type
    zebavi::HGLOBAL hIndex;              // chunk index block, 0 while there is none
    zebavi::avi::AVIINDEXENTRY* lpIndex; // its entries, while locked
    std::uint32_t dwIndexCount;          // entries in use
    std::uint32_t dwIndexCapacity;       // entries the block holds
    std::uint16_t fInterleaved;          // AVIWRITERECORD writes "rec " lists
    std::uint16_t fAlignRecords;         // records padded to 2048 bytes; set by no function
    zebavi::avi::IndexLookup* pLookup;   // per-prefix positions of the index, built on first use
    zebavi::avi::IndexOffsets* pOffsets; // high parts of offsets past 4 GiB; null when none
    zebavi::avi::FormWriter*
        pWriter; // a created file's movie data, form by form (write_later_forms.h)
    zebavi::avi::DisplayChunkCursor dispCursor; // the last display-chunk walk; invalid at first
};

namespace zebavi::avi {

// The id of a stream data chunk on the writing side: '0', then
// (0x2F + stream) mod 256, then the two kind characters.
constexpr FOURCC WritingChunkId(std::uint16_t stream, std::uint16_t kind) noexcept {
    return static_cast<FOURCC>('0') | (static_cast<FOURCC>((0x2F + stream) & 0xFF) << 8) |
           (static_cast<FOURCC>(kind) << 16);
}

// The two prefix characters of the reading side: the stream number written
// with at least two decimal digits, cut to its first two ("%2.2ld").
// Returned as a 16-bit value, first character in the low byte.
constexpr std::uint16_t ReadingStreamPrefix(std::uint16_t stream) noexcept {
    std::uint16_t leading = stream;
    while (leading >= 100)
        leading /= 10;
    const auto first = static_cast<std::uint16_t>('0' + leading / 10);
    const auto second = static_cast<std::uint16_t>('0' + leading % 10);
    return static_cast<std::uint16_t>(first | (second << 8));
}

// True for a file that AVIOPEN created. Its position, its open lists and the
// chunk records that hold them belong to the writing functions until
// AVICLOSE: the calls that read a file refuse it rather than move them.
[[nodiscard]] inline bool IsBeingWritten(const AVIFILEREC* file) noexcept {
    return CreatesFile(file->dwOpenFlags);
}

// Called before anything is written through the record's handle: a write may
// change the chunks that the display-chunk cursor stands on.
inline void ForgetDisplayChunkCursor(AVIFILEREC* file) noexcept {
    file->dispCursor.valid = false;
}

} // namespace zebavi::avi
