// The chunks of the later forms: an OpenDML file goes on past its
// first RIFF form in RIFF "AVIX" forms, which idx1 does not cover. Their
// chunks are appended to the chunk index after those of the first form.
#pragma once

#include "avi/file_record.h"

namespace zebavi::avi {

// Part of AVIOPEN's reading path, after idx1 is loaded or the first form's
// movie list walked. False only when memory runs out.
[[nodiscard]] bool IndexAddLaterForms(AVIFILEREC* file) noexcept;

} // namespace zebavi::avi
