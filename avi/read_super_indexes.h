// The super indexes ("indx") of the first form's stream lists: where the
// standard indexes ("ix##") of each stream lie in an OpenDML file.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "avi/file_record.h"

namespace zebavi::avi {

inline constexpr std::uint16_t kMaxOdmlStreams = 100; // two digits in a chunk id

struct StandardIndexRef {
    std::uint64_t offset; // of the ix## chunk's header
    std::uint16_t stream; // the stream list's number, from 0
    std::uint16_t prefix; // the stream's two id characters, first in the low byte
    bool paletteChanges;  // its stream header announces palette changes (xxpc)
};

struct SuperIndexes {
    std::vector<StandardIndexRef> refs;      // sorted by offset
    std::uint16_t streams = 0;               // stream lists, each with a sound super index
    bool everyStream = false;                // false when one has none, or an unsound one
    std::bitset<kMaxOdmlStreams> incomplete; // streams with an entry past the end of the file
    std::uint64_t entryBound = 0; // entries the standard indexes can hold, by their sizes
};

// Reads them, leaving out entries that point past the end of the file.
// Standard indexes may lie anywhere: at the end of each form's movie list,
// all at the end of the last one, or set aside in the first form. False
// only when memory runs out.
[[nodiscard]] bool ReadSuperIndexes(AVIFILEREC* file, SuperIndexes* out) noexcept;

} // namespace zebavi::avi
