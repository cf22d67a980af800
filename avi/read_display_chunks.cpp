// Display chunks: "DISP" chunks at the top level of the file's first form.
//
//   offset in the chunk's data  size        field
//   0                           4           type, handed over as the 4 file bytes
//   4                           cksize - 4  display data
//
// Only direct children of the first chunk of the file are seen; a DISP chunk
// inside a LIST, or in a later form (RIFF "AVIX"), is neither counted nor found.
#include "avi/entry_points.h"
#include "avi/read_exactly.h"

namespace zebavi::avi {

namespace {

constexpr std::uint32_t kTypeBytes = 4;
constexpr std::uint32_t kMaxCount = 0x7FFFFFFF; // the largest count a host can pass

// Finds the n-th (from 0) display chunk of the first form. A chunk too small
// to hold its type counts as one but is not found: the data size reported
// for it would be negative. So is one whose data size passes 2^31 - 1, which
// no file that the chunk services reach can hold.
bool FindDisplayChunk(HMMIO hmmio, std::uint16_t n, MMCKINFO* display) noexcept {
    (void)mmioSeek(hmmio, 0, MMIO_SEEK_SET);
    MMCKINFO form{};
    if (mmioDescend(hmmio, &form, nullptr, 0) != 0) return false; // id and type not examined
    (void)mmioSeek(hmmio, static_cast<std::int32_t>(form.dwDataOffset + 4), MMIO_SEEK_SET);
    *display = MMCKINFO{};
    display->ckid = FOURCC_DISP;
    if (mmioDescend(hmmio, display, &form, MMIO_FINDCHUNK) != 0) return false;
    for (std::uint16_t i = 0; i < n; ++i) {
        (void)mmioAscend(hmmio, display, 0);
        if (mmioDescend(hmmio, display, &form, MMIO_FINDCHUNK) != 0) return false;
    }
    return display->cksize >= kTypeBytes && display->cksize - kTypeBytes <= kMaxCount;
}

} // namespace

bool DispGetInfo(HMMIO hmmio, std::uint16_t n, std::int32_t* size, void* type) noexcept {
    MMCKINFO display;
    if (!FindDisplayChunk(hmmio, n, &display)) return false;
    if (mmioRead(hmmio, type, kTypeBytes) != static_cast<std::int32_t>(kTypeBytes)) return false;
    *size = static_cast<std::int32_t>(display.cksize - kTypeBytes);
    return true;
}

bool DispGetData(HMMIO hmmio, std::uint16_t n, void* buffer, std::int32_t count) noexcept {
    MMCKINFO display;
    if (!FindDisplayChunk(hmmio, n, &display)) return false;
    (void)mmioSeek(hmmio, static_cast<std::int32_t>(kTypeBytes), MMIO_SEEK_CUR); // past the type
    // The chunk's size does not limit the read: a larger count reads on.
    return ReadExactly(hmmio, buffer, count);
}

bool GetDisplayChunkInfo(AVIFILEREC* file, std::uint16_t n, std::int32_t* size,
                         void* type) noexcept {
    return !IsBeingWritten(file) && DispGetInfo(file->hmmioFile, n, size, type);
}

bool GetDisplayChunk(AVIFILEREC* file, std::uint16_t n, void* buffer, std::int32_t count) noexcept {
    return !IsBeingWritten(file) && DispGetData(file->hmmioFile, n, buffer, count);
}

} // namespace zebavi::avi
