// The library's entry points behind the export table. export_table.cpp
// defines the exported C functions; each forwards to the function here of the
// same meaning, inside a guard that keeps exceptions from crossing into C.
// Arguments and results are those of zebavi40.h.
#pragma once

#include <cstdint>

#include "avi/file_record.h"

namespace zebavi::avi {

// open_close.cpp
AVIFILEREC* Open(const char* fileName, std::uint32_t openFlags, void* mainHeader,
                 std::int32_t mainHeaderSize) noexcept;
std::int32_t Close(AVIFILEREC* file) noexcept;
int LibMain() noexcept;

// stream_info.cpp: stream lists counted from 0.
[[nodiscard]] std::int32_t FindStreamList(AVIFILEREC* file, std::uint16_t n) noexcept;
std::int32_t GetStreamHeader(AVIFILEREC* file, std::uint16_t stream, void* header,
                             std::int32_t* headerSize, std::int32_t* formatSize,
                             std::int32_t* extraSize) noexcept;
std::int32_t GetStreamFormat(AVIFILEREC* file, std::uint16_t stream, void* buffer,
                             std::int32_t count) noexcept;
std::int32_t GetStreamData(AVIFILEREC* file, std::uint16_t stream, void* buffer,
                           std::int32_t count) noexcept;

// chunk_access.cpp
std::int32_t GetChunkInfo(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                          std::int32_t* length, std::uint32_t* flags, std::uint16_t* kind) noexcept;
std::int32_t GetChunk(AVIFILEREC* file, std::uint16_t stream, std::int32_t n, void* buffer,
                      std::int32_t count) noexcept;
std::int32_t GetSound(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream, std::uint16_t kind,
                      void* buffer, std::int32_t count) noexcept;
std::int32_t UpdateSound(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream,
                         std::uint16_t kind, const void* buffer, std::int32_t count) noexcept;

// display_chunks.cpp: take only the file's handle.
[[nodiscard]] std::int32_t DispGetInfo(HMMIO file, std::uint16_t n, std::int32_t* size,
                                       void* type) noexcept;
[[nodiscard]] std::int32_t DispGetData(HMMIO file, std::uint16_t n, void* buffer,
                                       std::int32_t count) noexcept;

// stream_definition.cpp
std::uint16_t CreateStream(AVIFILEREC* file, const void* streamHeader, std::int32_t size) noexcept;
std::int32_t WriteStreamFormat(AVIFILEREC* file, const void* format, std::int32_t size) noexcept;

// movie_data.cpp
// Ends the header part of a created file and begins the movi list (in
// AVISTATE_HEADER or AVISTATE_STREAMLIST; AVICLOSE also uses it for a file that
// never got movie data). 0 on success, 2 on failure (the state unchanged).
[[nodiscard]] std::int32_t BeginMovieData(AVIFILEREC* file) noexcept;
std::int32_t WriteToStream(AVIFILEREC* file, std::uint16_t stream, std::uint16_t kind,
                           const void* data, std::int32_t size) noexcept;
std::int32_t WriteRecord(AVIFILEREC* file, std::uint16_t stream1, std::uint16_t kind1,
                         const void* data1, std::int32_t size1, std::uint16_t stream2,
                         std::uint16_t kind2, const void* data2, std::int32_t size2) noexcept;

// header_update.cpp: streams counted from 1.
std::int32_t UpdateFileHeader(AVIFILEREC* file, const void* buffer, std::int32_t count) noexcept;
std::int32_t UpdateStreamHeader(AVIFILEREC* file, std::uint16_t stream, const void* buffer,
                                std::int32_t count) noexcept;
std::int32_t UpdateStreamFormat(AVIFILEREC* file, std::uint16_t stream, const void* buffer,
                                std::int32_t count) noexcept;

} // namespace zebavi::avi
