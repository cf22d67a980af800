// The file core's entry points behind the export table. export_table.cpp
// defines the exported C functions; each checks the record and forwards to
// the function here of the same meaning, then turns its outcome into the
// function's numeric result. Every function here is noexcept and nothing
// below them throws (see export_table.cpp).
#pragma once

#include <cstdint>

#include "avi/file_record.h"
#include "avi/outcome.h"

namespace zebavi::avi {

// open_close.cpp
[[nodiscard]] AVIFILEREC* Open(const char* fileName, std::uint32_t openFlags, void* mainHeader,
                               std::int32_t mainHeaderSize) noexcept;
// Finishes a created file and releases everything, also on failure. False
// when anything of the finishing writes or the close failed.
[[nodiscard]] bool Close(AVIFILEREC* file) noexcept;
[[nodiscard]] int LibMain() noexcept;

// read_stream_info.cpp: stream lists counted from 0.
ReadOutcome FindStreamList(AVIFILEREC* file, std::uint16_t n) noexcept;
ReadOutcome GetStreamHeader(AVIFILEREC* file, std::uint16_t stream, void* header,
                            std::int32_t* headerSize, std::int32_t* formatSize,
                            std::int32_t* extraSize) noexcept;
ReadOutcome GetStreamFormat(AVIFILEREC* file, std::uint16_t stream, void* buffer,
                            std::int32_t count) noexcept;
ReadOutcome GetStreamData(AVIFILEREC* file, std::uint16_t stream, void* buffer,
                          std::int32_t count) noexcept;

// chunk_access.cpp
[[nodiscard]] bool GetChunkInfo(AVIFILEREC* file, std::uint16_t stream, std::int32_t n,
                                std::int32_t* length, std::uint32_t* flags,
                                std::uint16_t* kind) noexcept;
ReadOutcome GetChunk(AVIFILEREC* file, std::uint16_t stream, std::int32_t n, void* buffer,
                     std::int32_t count) noexcept;
[[nodiscard]] bool GetSound(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream,
                            std::uint16_t kind, void* buffer, std::int32_t count) noexcept;
[[nodiscard]] bool UpdateSound(AVIFILEREC* file, std::uint16_t n, std::uint16_t stream,
                               std::uint16_t kind, const void* buffer, std::int32_t count) noexcept;

// read_display_chunks.cpp: the walks take the file's handle and the cursor
// they go on from and leave (null: a walk from the first chunk that keeps
// nothing); the entry points pass the record's and refuse a file being
// written, whose position they would move.
[[nodiscard]] bool DispGetInfo(HMMIO file, DisplayChunkCursor* cursor, std::uint16_t n,
                               std::int32_t* size, void* type) noexcept;
[[nodiscard]] bool DispGetData(HMMIO file, DisplayChunkCursor* cursor, std::uint16_t n,
                               void* buffer, std::int32_t count) noexcept;
[[nodiscard]] bool GetDisplayChunkInfo(AVIFILEREC* file, std::uint16_t n, std::int32_t* size,
                                       void* type) noexcept;
[[nodiscard]] bool GetDisplayChunk(AVIFILEREC* file, std::uint16_t n, void* buffer,
                                   std::int32_t count) noexcept;

// write_stream_lists.cpp
// The new stream's number (from 1), or 0 when the call is refused or fails.
[[nodiscard]] std::uint16_t CreateStream(AVIFILEREC* file, const void* streamHeader,
                                         std::int32_t size) noexcept;
WriteOutcome WriteStreamFormat(AVIFILEREC* file, const void* format, std::int32_t size) noexcept;

// write_movie_data.cpp
// Ends the header part of a created file and begins the movi list (in
// AVISTATE_HEADER or AVISTATE_STREAMLIST; AVICLOSE also uses it for a file that
// never got movie data). False on failure, the state unchanged.
[[nodiscard]] bool BeginMovieData(AVIFILEREC* file) noexcept;
WriteOutcome WriteToStream(AVIFILEREC* file, std::uint16_t stream, std::uint16_t kind,
                           const void* data, std::int32_t size) noexcept;
WriteOutcome WriteRecord(AVIFILEREC* file, std::uint16_t stream1, std::uint16_t kind1,
                         const void* data1, std::int32_t size1, std::uint16_t stream2,
                         std::uint16_t kind2, const void* data2, std::int32_t size2) noexcept;

// update_headers.cpp: streams counted from 1.
[[nodiscard]] bool UpdateFileHeader(AVIFILEREC* file, const void* buffer,
                                    std::int32_t count) noexcept;
[[nodiscard]] bool UpdateStreamHeader(AVIFILEREC* file, std::uint16_t stream, const void* buffer,
                                      std::int32_t count) noexcept;
[[nodiscard]] bool UpdateStreamFormat(AVIFILEREC* file, std::uint16_t stream, const void* buffer,
                                      std::int32_t count) noexcept;

} // namespace zebavi::avi
