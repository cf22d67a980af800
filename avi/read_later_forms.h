// The chunks of the later forms: an OpenDML file goes on past its
// first RIFF form in RIFF "AVIX" forms, which idx1 does not cover. Their
// chunks are appended to the chunk index after those of the first form.
#pragma once

#include "avi/file_record.h"

namespace zebavi::avi {

struct SuperIndexes;

// True when the file goes on past its first form.
[[nodiscard]] bool HasLaterForms(AVIFILEREC* file) noexcept;

// Part of AVIOPEN's reading path, after idx1 is loaded or the first form's
// movie list walked; `supers` are the file's super indexes (read before
// idx1, so that the index is made with room for what they name). False
// only when memory runs out.
[[nodiscard]] bool IndexAddLaterForms(AVIFILEREC* file, const SuperIndexes& supers) noexcept;

} // namespace zebavi::avi
