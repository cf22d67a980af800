// Repairing an AVI file whose writing stopped before it was closed.
//
// Such a file holds its headers and movie chunks, but the sizes that are only
// settled at the end are still 0 (the RIFF form, the movie list, and, when
// it stopped before movie data, the header list and the open stream list),
// its last chunk may be cut short, and it has no idx1. The repair walks what
// is there, settles every open list at the end of its last whole chunk,
// drops what follows the last whole chunk, and appends an idx1 for the
// movie chunks (and an empty movie list when there was none). A file that
// goes on in RIFF "AVIX" forms has its last form settled the same way; the
// forms before it, and the first form, were settled by the writer.
//
//   a list is open   when its size field is 0 or reaches past its parent
//   a chunk is whole when its header, its data and its fill byte are present
//   a movie chunk    also needs an id of four printable characters, so that
//                    zeros at the end of a cut file do not count as chunks
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_order.h"

namespace zebavi {

struct SizePatch {
    std::uint64_t offset; // of the 32-bit size field
    std::uint32_t value;
};

// How to turn the damaged bytes into a repaired file: its first `keep` bytes
// with the patches applied, followed by `appended`.
struct RepairPlan {
    std::uint64_t keep = 0;
    std::vector<SizePatch> patches;
    Bytes appended;
    std::uint32_t entries = 0;        // movie chunks and records indexed
    std::vector<std::string> changes; // one line per change, for the report
};

// Plans the repair of the file's bytes. Throws ToolError when they hold no
// RIFF "AVI " form with a whole header list start and main header, which no
// repair can supply.
[[nodiscard]] RepairPlan PlanRepair(const std::uint8_t* bytes, std::uint64_t size);

} // namespace zebavi
