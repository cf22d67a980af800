// The exported C functions and the table of their ordinals. Each export
// refuses a null record (or the delete result passed back by mistake), calls
// its entry point and turns the outcome into the function's numeric result;
// the mappings below are the one place where those numbers are decided. The
// exports that write through the record's handle forget its display-chunk
// cursor first (IsRecordToWrite).
//
// Nothing is caught here because nothing can be thrown: every entry point is
// noexcept, memory is taken with std::nothrow or through the global blocks,
// and the two places that fill standard containers (the index lookup tables
// and the handle tables) catch bad_alloc where it happens, since each has a
// fallback there (a scan of the index, a failure result). clang-tidy's
// bugprone-exception-escape check keeps it so.
#define ZEBAVI40_BUILDING 1
#include "avi/export_table.h"

#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi = zebavi::avi;
using avi::ReadOutcome;
using avi::WriteOutcome;

namespace {

bool IsRecord(const AVIFILEREC* file) noexcept {
    return file != nullptr && file != AVIOPEN_DELETED;
}

// IsRecord for the exports that write through the record's handle, which
// first forget the display-chunk cursor: a write may change the chunks it
// stands on.
bool IsRecordToWrite(AVIFILEREC* file) noexcept {
    if (!IsRecord(file)) return false;
    avi::ForgetDisplayChunkCursor(file);
    return true;
}

// AVIGETSTREAMHEADER: 1, or 102 for no such stream or a short read.
int32_t StreamHeaderResult(ReadOutcome outcome) noexcept {
    return outcome == ReadOutcome::kOk ? AVI_READ_OK : AVI_READ_NOTFOUND;
}

// AVIGETSTREAMFORMAT, AVIGETSTREAMDATA: 1, 0 for a short read, 102 for no such
// stream or chunk.
int32_t StreamChunkResult(ReadOutcome outcome) noexcept {
    switch (outcome) {
    case ReadOutcome::kOk:
        return AVI_READ_OK;
    case ReadOutcome::kShort:
        return AVI_READ_SHORT;
    default:
        return AVI_READ_NOTFOUND;
    }
}

// AVIGETCHUNK: 1, 0 for no index entry, 102 for a chunk that does not match
// or a short read.
int32_t ChunkResult(ReadOutcome outcome) noexcept {
    switch (outcome) {
    case ReadOutcome::kOk:
        return 1;
    case ReadOutcome::kNotFound:
        return 0;
    default:
        return AVI_READ_NOTFOUND;
    }
}

// AVIGETCHUNKINFO and the display chunks: 1 found, 0 not.
int32_t FoundResult(bool found) noexcept {
    return found ? 1 : 0;
}

// The writing functions: 0, 1 for the wrong write state, 2 for a failure.
int32_t WriteResult(WriteOutcome outcome) noexcept {
    switch (outcome) {
    case WriteOutcome::kOk:
        return AVI_WRITE_OK;
    case WriteOutcome::kWrongState:
        return AVI_WRITE_BADSTATE;
    default:
        return AVI_WRITE_FAILED;
    }
}

// The sound functions, the in-place updates and AVICLOSE: 0, or 2 for a failure.
int32_t UpdateResult(bool done) noexcept {
    return done ? AVI_WRITE_OK : AVI_WRITE_FAILED;
}

// Runs the module's start routine when the library is loaded.
[[maybe_unused]] const int kModuleStarted = avi::LibMain();

} // namespace

extern "C" {

ZEBAVI40_API(int32_t) WEP(int16_t /*exitType*/) {
    return 1;
}

ZEBAVI40_API(AVIFILEREC*)
AVIOPEN(const char* fileName, uint32_t openFlags, void* mainHeader, int32_t mainHeaderSize) {
    return avi::Open(fileName, openFlags, mainHeader, mainHeaderSize);
}

ZEBAVI40_API(int32_t)
AVIGETSTREAMHEADER(AVIFILEREC* file, uint16_t stream, void* header, int32_t* headerSize,
                   int32_t* formatSize, int32_t* extraSize) {
    if (!IsRecord(file)) return AVI_READ_NOTFOUND;
    return StreamHeaderResult(
        avi::GetStreamHeader(file, stream, header, headerSize, formatSize, extraSize));
}

ZEBAVI40_API(int32_t)
AVIGETSTREAMFORMAT(AVIFILEREC* file, uint16_t stream, void* buffer, int32_t count) {
    if (!IsRecord(file)) return AVI_READ_SHORT;
    return StreamChunkResult(avi::GetStreamFormat(file, stream, buffer, count));
}

ZEBAVI40_API(int32_t)
AVIGETSTREAMDATA(AVIFILEREC* file, uint16_t stream, void* buffer, int32_t count) {
    if (!IsRecord(file)) return AVI_READ_SHORT;
    return StreamChunkResult(avi::GetStreamData(file, stream, buffer, count));
}

ZEBAVI40_API(int32_t)
AVIGETCHUNKINFO(AVIFILEREC* file, uint16_t stream, int32_t n, int32_t* length, uint32_t* flags,
                uint16_t* kind) {
    if (!IsRecord(file)) return 0;
    return FoundResult(avi::GetChunkInfo(file, stream, n, length, flags, kind));
}

ZEBAVI40_API(int32_t)
AVIGETCHUNK(AVIFILEREC* file, uint16_t stream, int32_t n, void* buffer, int32_t count) {
    if (!IsRecord(file)) return 0;
    return ChunkResult(avi::GetChunk(file, stream, n, buffer, count));
}

ZEBAVI40_API(uint16_t) AVICREATESTREAM(AVIFILEREC* file, const void* streamHeader, int32_t size) {
    if (!IsRecordToWrite(file)) return 0;
    return avi::CreateStream(file, streamHeader, size);
}

ZEBAVI40_API(int32_t) AVIWRITESTREAMFORMAT(AVIFILEREC* file, const void* format, int32_t size) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return WriteResult(avi::WriteStreamFormat(file, format, size));
}

ZEBAVI40_API(int32_t)
AVIWRITETOSTREAM(AVIFILEREC* file, uint16_t stream, uint16_t kind, const void* data, int32_t size) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return WriteResult(avi::WriteToStream(file, stream, kind, data, size));
}

ZEBAVI40_API(int32_t)
AVIWRITERECORD(AVIFILEREC* file, uint16_t stream1, uint16_t kind1, const void* data1, int32_t size1,
               uint16_t stream2, uint16_t kind2, const void* data2, int32_t size2) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return WriteResult(
        avi::WriteRecord(file, stream1, kind1, data1, size1, stream2, kind2, data2, size2));
}

ZEBAVI40_API(int32_t)
AVIGETSOUND(AVIFILEREC* file, uint16_t n, uint16_t stream, uint16_t kind, void* buffer,
            int32_t count) {
    if (!IsRecord(file)) return AVI_WRITE_FAILED;
    return UpdateResult(avi::GetSound(file, n, stream, kind, buffer, count));
}

ZEBAVI40_API(int32_t)
AVIUPDATESOUND(AVIFILEREC* file, uint16_t n, uint16_t stream, uint16_t kind, const void* buffer,
               int32_t count) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return UpdateResult(avi::UpdateSound(file, n, stream, kind, buffer, count));
}

ZEBAVI40_API(int32_t) AVIUPDATEFILEHEADER(AVIFILEREC* file, const void* buffer, int32_t count) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return UpdateResult(avi::UpdateFileHeader(file, buffer, count));
}

ZEBAVI40_API(int32_t)
AVIUPDATESTREAMHEADER(AVIFILEREC* file, uint16_t stream, const void* buffer, int32_t count) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return UpdateResult(avi::UpdateStreamHeader(file, stream, buffer, count));
}

ZEBAVI40_API(int32_t)
AVIUPDATESTREAMFORMAT(AVIFILEREC* file, uint16_t stream, const void* buffer, int32_t count) {
    if (!IsRecordToWrite(file)) return AVI_WRITE_FAILED;
    return UpdateResult(avi::UpdateStreamFormat(file, stream, buffer, count));
}

ZEBAVI40_API(int32_t) AVICLOSE(AVIFILEREC* file) {
    if (!IsRecord(file)) return 0;
    return UpdateResult(avi::Close(file));
}

ZEBAVI40_API(int32_t) AVIGETDISPCHUNKINFO(AVIFILEREC* file, uint16_t n, int32_t* size, void* type) {
    if (!IsRecord(file)) return 0;
    return FoundResult(avi::GetDisplayChunkInfo(file, n, size, type));
}

ZEBAVI40_API(int32_t) AVIGETDISPCHUNK(AVIFILEREC* file, uint16_t n, void* buffer, int32_t count) {
    if (!IsRecord(file)) return 0;
    return FoundResult(avi::GetDisplayChunk(file, n, buffer, count));
}

} // extern "C"

namespace zebavi::avi {

template <typename Function>
constexpr void (*Address(Function* function))() {
    return reinterpret_cast<void (*)()>(function);
}

const ExportEntry kExportTable[] = {
    {1, "WEP", Address(&WEP)},
    {2, "AVIOPEN", Address(&AVIOPEN)},
    {3, "AVIGETSTREAMHEADER", Address(&AVIGETSTREAMHEADER)},
    {4, "AVIGETSTREAMFORMAT", Address(&AVIGETSTREAMFORMAT)},
    {5, "AVIGETSTREAMDATA", Address(&AVIGETSTREAMDATA)},
    {6, "AVIGETCHUNKINFO", Address(&AVIGETCHUNKINFO)},
    {7, "AVIGETCHUNK", Address(&AVIGETCHUNK)},
    {8, "AVICREATESTREAM", Address(&AVICREATESTREAM)},
    {9, "AVIWRITESTREAMFORMAT", Address(&AVIWRITESTREAMFORMAT)},
    {10, "AVIWRITETOSTREAM", Address(&AVIWRITETOSTREAM)},
    {11, "AVIWRITERECORD", Address(&AVIWRITERECORD)},
    {12, "AVIGETSOUND", Address(&AVIGETSOUND)},
    {13, "AVIUPDATESOUND", Address(&AVIUPDATESOUND)},
    {14, "AVIUPDATEFILEHEADER", Address(&AVIUPDATEFILEHEADER)},
    {15, "AVIUPDATESTREAMHEADER", Address(&AVIUPDATESTREAMHEADER)},
    {16, "AVIUPDATESTREAMFORMAT", Address(&AVIUPDATESTREAMFORMAT)},
    {17, "AVICLOSE", Address(&AVICLOSE)},
    {18, "AVIGETDISPCHUNKINFO", Address(&AVIGETDISPCHUNKINFO)},
    {19, "AVIGETDISPCHUNK", Address(&AVIGETDISPCHUNK)},
};
const std::size_t kExportCount = sizeof(kExportTable) / sizeof(kExportTable[0]);

} // namespace zebavi::avi
