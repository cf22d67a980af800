// AVIOPEN and AVICLOSE: the file record's birth and death.
//
// A created file begins (offsets from the start of the file):
//
//   0   "RIFF", form size (settled at close), "AVI "
//   12  "LIST", list size (settled when movie data begins), "hdrl"
//   24  "avih", H = the main header size
//   32  the host's main header with AVIF_HASINDEX set; a zero byte when H is odd
//
// A file opened for reading needs a RIFF "AVI " form holding a LIST "hdrl"
// with "avih", a LIST "movi" after it, and optionally an "idx1" chunk after
// the movie list; without idx1 the index is rebuilt from the movie list. The
// chunks of RIFF "AVIX" forms after the first follow (read_later_forms.h).
#include <algorithm>
#include <cstring>
#include <new>

#include <zebavi40.h>

#include "avi/entry_points.h"
#include "avi/index.h"
#include "avi/read_later_forms.h"
#include "avi/read_super_indexes.h"
#include "avi/write_later_forms.h"
#include "platform/base/locked_block.h"
#include "platform/riff/chunk_write.h"

namespace zebavi::avi {

namespace {

// Sets AVIF_HASINDEX in the dwFlags field (bytes 12 to 15) of the host's header.
void SetHasIndexFlag(void* mainHeader) noexcept {
    auto* bytes = static_cast<unsigned char*>(mainHeader);
    std::uint32_t flags;
    std::memcpy(&flags, bytes + 12, sizeof flags);
    flags |= AVIF_HASINDEX;
    std::memcpy(bytes + 12, &flags, sizeof flags);
}

bool HasInterleavedFlag(const void* mainHeader) noexcept {
    std::uint32_t flags;
    std::memcpy(&flags, static_cast<const unsigned char*>(mainHeader) + 12, sizeof flags);
    return (flags & AVIF_ISINTERLEAVED) != 0;
}

bool CreateFile(AVIFILEREC* file, void* mainHeader, std::int32_t mainHeaderSize) noexcept {
    HMMIO hmmio = file->hmmioFile;
    mmioKeepCopy(hmmio, kHeaderCopyBytes);
    file->ckRiff.cksize = 0;
    file->ckRiff.fccType = FOURCC_AVI;
    if (mmioCreateChunk(hmmio, &file->ckRiff, MMIO_CREATERIFF) != 0) return false;
    file->ckList.cksize = 0;
    file->ckList.fccType = FOURCC_hdrl;
    if (mmioCreateChunk(hmmio, &file->ckList, MMIO_CREATELIST) != 0) return false;
    SetHasIndexFlag(mainHeader);
    MMCKINFO avih{};
    avih.ckid = FOURCC_avih;
    avih.cksize = static_cast<std::uint32_t>(mainHeaderSize);
    if (!RiffWriteChunk(hmmio, &avih, mainHeader, mainHeaderSize)) return false;
    if (!IndexCreate(file)) return false;
    file->wStreamCount = 0;
    file->fInterleaved = HasInterleavedFlag(mainHeader) ? 1 : 0;
    file->fAlignRecords = 0;
    return true;
}

// The form, the header list and avih lie at the start of the file and are
// found with the 32-bit calls; the movie list and idx1 are found with the
// 64-bit ones, since a first form may run past 2^31 (its size field reaches
// 4 GiB). The movie list's type must lie below 4 GiB, where the record's
// 32-bit fields hold it.
bool OpenForReading(AVIFILEREC* file, void* mainHeader, std::int32_t mainHeaderSize) noexcept {
    HMMIO hmmio = file->hmmioFile;
    file->ckRiff.fccType = FOURCC_AVI;
    if (mmioDescend(hmmio, &file->ckRiff, nullptr, MMIO_FINDRIFF) != 0) return false;
    file->ckList.fccType = FOURCC_hdrl;
    if (mmioDescend(hmmio, &file->ckList, &file->ckRiff, MMIO_FINDLIST) != 0) return false;
    MMCKINFO chunk{};
    chunk.ckid = FOURCC_avih;
    if (mmioDescend(hmmio, &chunk, &file->ckList, MMIO_FINDCHUNK) != 0) return false;
    if (mmioRead(hmmio, mainHeader, mainHeaderSize) != mainHeaderSize) return false;
    (void)mmioAscend(hmmio, &chunk, 0);
    const MMCKINFO64 riff = Wide(file->ckRiff);
    MMCKINFO64 movi{};
    movi.fccType = FOURCC_movi;
    if (mmioDescend64(hmmio, &movi, &riff, MMIO_FINDLIST) != 0 || movi.qwDataOffset > 0xFFFFFFFFu)
        return false;
    file->ckList = MMCKINFO{movi.ckid, movi.cksize, movi.fccType,
                            static_cast<std::uint32_t>(movi.qwDataOffset), 0};
    file->dwMoviOffset = file->ckList.dwDataOffset;
    (void)mmioAscend64(hmmio, &movi);
    MMCKINFO64 idx1{};
    idx1.ckid = FOURCC_idx1;
    const bool hasIdx1 = mmioDescend64(hmmio, &idx1, &riff, MMIO_FINDCHUNK) == 0;
    // The super indexes of a file that goes on say how many entries its later
    // forms' standard indexes can hold: the index is made with room for them.
    SuperIndexes supers;
    if (HasLaterForms(file) && !ReadSuperIndexes(file, &supers)) return false;
    const std::uint64_t bound = std::min<std::uint64_t>(
        supers.entryBound, static_cast<std::uint64_t>(mmioFileSize(hmmio)) / 8);
    const auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(bound, kMaxIndexEntries));
    if (!(hasIdx1 ? IndexLoad(file, idx1, room) : IndexRebuild(file))) return false;
    if (!IndexAddLaterForms(file, supers)) return false;
    (void)mmioSeek(hmmio, 0, MMIO_SEEK_SET);
    return true;
}

// Frees the block of an open file's record through the record's own handle.
void ReleaseRecord(AVIFILEREC* file) noexcept {
    const HGLOBAL block = file->hRecord;
    file->~AVIFILEREC();
    MemUnlock(block);
    MemFree(block);
}

} // namespace

int LibMain() noexcept {
    return 1;
}

AVIFILEREC* Open(const char* fileName, std::uint32_t openFlags, void* mainHeader,
                 std::int32_t mainHeaderSize) noexcept {
    if (openFlags & MMIO_DELETE) {
        HMMIO hmmio = mmioOpen(fileName, nullptr, openFlags);
        if (hmmio != nullptr) mmioClose(hmmio, 0);
        return AVIOPEN_DELETED;
    }
    // Without a header buffer neither path has anything to read into or write from.
    if (mainHeader == nullptr || mainHeaderSize < 0) return nullptr;

    // The record's block is freed on every way out but success, which hands
    // it over locked: it stays locked until AVICLOSE.
    LockedBlock block = LockedBlock::Own(MemAlloc(sizeof(AVIFILEREC)));
    if (!block) return nullptr;
    auto* file = new (block.As()) AVIFILEREC{};
    file->hRecord = block.Handle();
    file->hmmioFile = mmioOpen(fileName, nullptr, openFlags);
    if (file->hmmioFile == nullptr) return nullptr;
    const bool opened = CreatesFile(openFlags) ? CreateFile(file, mainHeader, mainHeaderSize)
                                               : OpenForReading(file, mainHeader, mainHeaderSize);
    if (!opened) {
        mmioClose(file->hmmioFile, 0);
        IndexFree(file);
        return nullptr;
    }
    file->dwOpenFlags = openFlags;
    (void)block.ReleaseLocked();
    return file;
}

bool Close(AVIFILEREC* file) noexcept {
    HMMIO hmmio = file->hmmioFile;
    // Every step is taken whatever the one before gave; the result says
    // whether all of them, the last buffered bytes included, reached the file.
    bool complete = true;
    if (CreatesFile(file->dwOpenFlags)) {
        // A file that never got movie data is still finished into one that
        // opens again: its lists closed, an empty movie list and index added.
        if (file->wState != AVISTATE_MOVIE) complete = BeginMovieData(file);
        if (file->wState == AVISTATE_MOVIE)
            complete = FormsFinish(file) && complete; // movi, the indexes, the forms
        else
            complete = mmioAscend(hmmio, &file->ckRiff, 0) == 0 && complete; // end RIFF
    } else {
        (void)mmioAscend(hmmio, &file->ckRiff, 0); // on a file read, only a move
    }
    complete = mmioClose(hmmio, 0) == 0 && complete;
    FormsFree(file);
    IndexFree(file);
    ReleaseRecord(file);
    return complete;
}

} // namespace zebavi::avi
