// The movie data of a created file, form by form: the first form up to its
// limit, then later forms (RIFF "AVIX"), and the sizes on disk kept so that
// the file opens at every moment of the writing. Layouts and states:
// write_later_forms.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "avi/file_record.h"

namespace zebavi::avi {

// A data chunk of a write: its stream (from 1) and kind.
struct ChunkKind {
    std::uint16_t stream;
    std::uint16_t kind;
};

// The header part of a created file, from its first byte, is kept in memory
// up to this many bytes, to be written again with the super indexes at
// AVICLOSE (a file created for writing only cannot be read back).
inline constexpr std::size_t kHeaderCopyBytes = 64 * 1024;

// Part of the start of movie data, once the movie list is begun: the
// writer's state, the sizes kept current, the headers written out. False
// when no memory or the file fails.
[[nodiscard]] bool FormsBegin(AVIFILEREC* file) noexcept;

// Room in the form being written for `bytes` more movie data holding the
// data chunks `parts` and `records` records: the form is closed and a later
// one begun when the write would take it past its limit. False, with
// nothing written, when the write fits in no form; false when closing or
// beginning a form fails.
[[nodiscard]] bool FormsMakeRoom(AVIFILEREC* file, std::uint64_t bytes, const ChunkKind* parts,
                                 std::size_t count, std::uint32_t records) noexcept;

// The write that room was made for is whole: the sizes on disk may cover it.
void FormsWritten(AVIFILEREC* file) noexcept;

// AVICLOSE of a file in AVISTATE_MOVIE: closes the movie list, writes the
// index (idx1; standard indexes in a file of later forms), settles the
// forms' sizes and, past the first form, the super indexes and the OpenDML
// header. Every step is taken whatever the one before gave; false when any
// failed.
[[nodiscard]] bool FormsFinish(AVIFILEREC* file) noexcept;

// Frees the writer's state (AVICLOSE, and a failed open).
void FormsFree(AVIFILEREC* file) noexcept;

} // namespace zebavi::avi
