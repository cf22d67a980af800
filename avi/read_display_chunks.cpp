// Display chunks: "DISP" chunks at the top level of the file's first form.
//
//   offset in the chunk's data  size        field
//   0                           4           type, handed over as the 4 file bytes
//   4                           cksize - 4  display data
//
// Only direct children of the first chunk of the file are seen; a DISP chunk
// inside a LIST, or in a later form (RIFF "AVIX"), is neither counted nor found.
//
// The walk to the n-th display chunk finds the first and goes from each to
// the next with an ascent and a search. The file record keeps where the last
// walk stood (DisplayChunkCursor), and a walk to the same number or a later
// one goes on from there: a host that asks for n = 0, 1, 2, ... reads each
// header once instead of walking again from the first chunk on every call.
// A lower number walks from the start. Going on from the cursor takes, chunk
// by chunk, the steps the walk from the start takes there, from the same
// position, so the results and the position a call leaves are the same. The
// cursor trusts the file's bytes as the buffer window does: every export
// that writes through the record's handle forgets it.
#include "avi/entry_points.h"
#include "avi/read_exactly.h"

namespace zebavi::avi {

namespace {

constexpr std::uint32_t kTypeBytes = 4;
constexpr std::uint32_t kMaxCount = 0x7FFFFFFF; // the largest count a host can pass

void Remember(HMMIO hmmio, DisplayChunkCursor* cursor, const MMCKINFO& form,
              const MMCKINFO& display, std::uint16_t number) noexcept {
    if (cursor == nullptr) return;
    cursor->position = mmioSeek64(hmmio, 0, MMIO_SEEK_CUR);
    cursor->valid = cursor->position >= 0;
    cursor->number = number;
    cursor->form = form;
    cursor->display = display;
}

// Where the walk to display chunk n may begin: at the cursor when it stands
// at n or before it and the position can be set back there, else at the
// first display chunk. False when there is none.
bool Begin(HMMIO hmmio, DisplayChunkCursor* cursor, std::uint16_t n, MMCKINFO* form,
           MMCKINFO* display, std::uint16_t* number) noexcept {
    if (cursor != nullptr && cursor->valid && cursor->number <= n &&
        mmioSeek64(hmmio, cursor->position, MMIO_SEEK_SET) == cursor->position) {
        *form = cursor->form;
        *display = cursor->display;
        *number = cursor->number;
        return true;
    }
    if (cursor != nullptr) cursor->valid = false;
    (void)mmioSeek(hmmio, 0, MMIO_SEEK_SET);
    *form = MMCKINFO{};
    if (mmioDescend(hmmio, form, nullptr, 0) != 0) return false; // id and type not examined
    (void)mmioSeek(hmmio, static_cast<std::int32_t>(form->dwDataOffset + 4), MMIO_SEEK_SET);
    *display = MMCKINFO{};
    display->ckid = FOURCC_DISP;
    if (mmioDescend(hmmio, display, form, MMIO_FINDCHUNK) != 0) return false;
    *number = 0;
    Remember(hmmio, cursor, *form, *display, 0);
    return true;
}

// Finds the n-th (from 0) display chunk of the first form. A chunk too small
// to hold its type counts as one but is not found: the data size reported
// for it would be negative. So is one whose data size passes 2^31 - 1, which
// no file that the chunk services reach can hold.
bool FindDisplayChunk(HMMIO hmmio, DisplayChunkCursor* cursor, std::uint16_t n,
                      MMCKINFO* display) noexcept {
    MMCKINFO form;
    std::uint16_t i = 0;
    if (!Begin(hmmio, cursor, n, &form, display, &i)) return false;
    while (i < n) {
        (void)mmioAscend(hmmio, display, 0);
        if (mmioDescend(hmmio, display, &form, MMIO_FINDCHUNK) != 0) return false;
        ++i;
        Remember(hmmio, cursor, form, *display, i);
    }
    return display->cksize >= kTypeBytes && display->cksize - kTypeBytes <= kMaxCount;
}

} // namespace

bool DispGetInfo(HMMIO hmmio, DisplayChunkCursor* cursor, std::uint16_t n, std::int32_t* size,
                 void* type) noexcept {
    MMCKINFO display;
    if (!FindDisplayChunk(hmmio, cursor, n, &display)) return false;
    if (mmioRead(hmmio, type, kTypeBytes) != static_cast<std::int32_t>(kTypeBytes)) return false;
    *size = static_cast<std::int32_t>(display.cksize - kTypeBytes);
    return true;
}

bool DispGetData(HMMIO hmmio, DisplayChunkCursor* cursor, std::uint16_t n, void* buffer,
                 std::int32_t count) noexcept {
    MMCKINFO display;
    if (!FindDisplayChunk(hmmio, cursor, n, &display)) return false;
    (void)mmioSeek(hmmio, static_cast<std::int32_t>(kTypeBytes), MMIO_SEEK_CUR); // past the type
    // The chunk's size does not limit the read: a larger count reads on.
    return ReadExactly(hmmio, buffer, count);
}

bool GetDisplayChunkInfo(AVIFILEREC* file, std::uint16_t n, std::int32_t* size,
                         void* type) noexcept {
    return !IsBeingWritten(file) && DispGetInfo(file->hmmioFile, &file->dispCursor, n, size, type);
}

bool GetDisplayChunk(AVIFILEREC* file, std::uint16_t n, void* buffer, std::int32_t count) noexcept {
    return !IsBeingWritten(file) &&
           DispGetData(file->hmmioFile, &file->dispCursor, n, buffer, count);
}

} // namespace zebavi::avi
