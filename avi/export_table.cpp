// The exported C functions. Each forwards to its entry point in namespace avi
// inside Guard, so that no exception, whatever its source, reaches the host:
// an unexpected one gives the function's failure result.
#define ZEBAVI40_BUILDING 1
#include "avi/export_table.h"

#include <zebavi40.h>

#include "avi/entry_points.h"

namespace avi = zebavi::avi;

namespace {

template <typename Result, typename Body>
Result Guard(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// As Guard, and also refuses a null record or the delete result that a host
// passed back by mistake.
template <typename Result, typename Body>
Result GuardRecord(const AVIFILEREC* file, Result failure, Body body) noexcept {
    if (file == nullptr || file == AVIOPEN_DELETED) return failure;
    return Guard(failure, body);
}

// Runs the module's start routine when the library is loaded.
[[maybe_unused]] const int kModuleStarted = avi::LibMain();

} // namespace

extern "C" {

ZEBAVI40_API int32_t WEP(int16_t /*exitType*/) {
    return 1;
}

ZEBAVI40_API AVIFILEREC* AVIOPEN(const char* fileName, uint32_t openFlags, void* mainHeader,
                                 int32_t mainHeaderSize) {
    return Guard<AVIFILEREC*>(
        nullptr, [&] { return avi::Open(fileName, openFlags, mainHeader, mainHeaderSize); });
}

ZEBAVI40_API int32_t AVIGETSTREAMHEADER(AVIFILEREC* file, uint16_t stream, void* header,
                                        int32_t* headerSize, int32_t* formatSize,
                                        int32_t* extraSize) {
    return GuardRecord<int32_t>(file, AVI_READ_NOTFOUND, [&] {
        return avi::GetStreamHeader(file, stream, header, headerSize, formatSize, extraSize);
    });
}

ZEBAVI40_API int32_t AVIGETSTREAMFORMAT(AVIFILEREC* file, uint16_t stream, void* buffer,
                                        int32_t count) {
    return GuardRecord<int32_t>(file, AVI_READ_SHORT,
                                [&] { return avi::GetStreamFormat(file, stream, buffer, count); });
}

ZEBAVI40_API int32_t AVIGETSTREAMDATA(AVIFILEREC* file, uint16_t stream, void* buffer,
                                      int32_t count) {
    return GuardRecord<int32_t>(file, AVI_READ_SHORT,
                                [&] { return avi::GetStreamData(file, stream, buffer, count); });
}

ZEBAVI40_API int32_t AVIGETCHUNKINFO(AVIFILEREC* file, uint16_t stream, int32_t n, int32_t* length,
                                     uint32_t* flags, uint16_t* kind) {
    return GuardRecord<int32_t>(
        file, 0, [&] { return avi::GetChunkInfo(file, stream, n, length, flags, kind); });
}

ZEBAVI40_API int32_t AVIGETCHUNK(AVIFILEREC* file, uint16_t stream, int32_t n, void* buffer,
                                 int32_t count) {
    return GuardRecord<int32_t>(file, 0,
                                [&] { return avi::GetChunk(file, stream, n, buffer, count); });
}

ZEBAVI40_API uint16_t AVICREATESTREAM(AVIFILEREC* file, const void* streamHeader, int32_t size) {
    return GuardRecord<uint16_t>(file, 0,
                                 [&] { return avi::CreateStream(file, streamHeader, size); });
}

ZEBAVI40_API int32_t AVIWRITESTREAMFORMAT(AVIFILEREC* file, const void* format, int32_t size) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED,
                                [&] { return avi::WriteStreamFormat(file, format, size); });
}

ZEBAVI40_API int32_t AVIWRITETOSTREAM(AVIFILEREC* file, uint16_t stream, uint16_t kind,
                                      const void* data, int32_t size) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED,
                                [&] { return avi::WriteToStream(file, stream, kind, data, size); });
}

ZEBAVI40_API int32_t AVIWRITERECORD(AVIFILEREC* file, uint16_t stream1, uint16_t kind1,
                                    const void* data1, int32_t size1, uint16_t stream2,
                                    uint16_t kind2, const void* data2, int32_t size2) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED, [&] {
        return avi::WriteRecord(file, stream1, kind1, data1, size1, stream2, kind2, data2, size2);
    });
}

ZEBAVI40_API int32_t AVIGETSOUND(AVIFILEREC* file, uint16_t n, uint16_t stream, uint16_t kind,
                                 void* buffer, int32_t count) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED, [&] {
        return avi::GetSound(file, n, stream, kind, buffer, count);
    });
}

ZEBAVI40_API int32_t AVIUPDATESOUND(AVIFILEREC* file, uint16_t n, uint16_t stream, uint16_t kind,
                                    const void* buffer, int32_t count) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED, [&] {
        return avi::UpdateSound(file, n, stream, kind, buffer, count);
    });
}

ZEBAVI40_API int32_t AVIUPDATEFILEHEADER(AVIFILEREC* file, const void* buffer, int32_t count) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED,
                                [&] { return avi::UpdateFileHeader(file, buffer, count); });
}

ZEBAVI40_API int32_t AVIUPDATESTREAMHEADER(AVIFILEREC* file, uint16_t stream, const void* buffer,
                                           int32_t count) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED, [&] {
        return avi::UpdateStreamHeader(file, stream, buffer, count);
    });
}

ZEBAVI40_API int32_t AVIUPDATESTREAMFORMAT(AVIFILEREC* file, uint16_t stream, const void* buffer,
                                           int32_t count) {
    return GuardRecord<int32_t>(file, AVI_WRITE_FAILED, [&] {
        return avi::UpdateStreamFormat(file, stream, buffer, count);
    });
}

ZEBAVI40_API int32_t AVICLOSE(AVIFILEREC* file) {
    return GuardRecord<int32_t>(file, 0, [&] { return avi::Close(file); });
}

ZEBAVI40_API int32_t AVIGETDISPCHUNKINFO(AVIFILEREC* file, uint16_t n, int32_t* size, void* type) {
    return GuardRecord<int32_t>(file, 0,
                                [&] { return avi::DispGetInfo(file->hmmioFile, n, size, type); });
}

ZEBAVI40_API int32_t AVIGETDISPCHUNK(AVIFILEREC* file, uint16_t n, void* buffer, int32_t count) {
    return GuardRecord<int32_t>(
        file, 0, [&] { return avi::DispGetData(file->hmmioFile, n, buffer, count); });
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
