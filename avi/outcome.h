// What a call of the file core came to. The export table turns each outcome
// into the numeric result of its function: the numbers differ between
// functions for the same outcome (a missing entry is 0 for AVIGETCHUNK and
// 102 for AVIGETSTREAMFORMAT), so they belong to the table alone. Calls with
// two outcomes return bool.
#pragma once

#include <cstdint>

namespace zebavi::avi {

enum class [[nodiscard]] ReadOutcome : std::uint8_t{
    kOk,
    kNotFound, // no such stream list, chunk or index entry
    kShort,    // fewer bytes than asked for could be read
    kMismatch, // the chunk at the index's offset is not the one it names
};

enum class [[nodiscard]] WriteOutcome : std::uint8_t{
    kOk,
    kWrongState, // the file is not yet, or no longer, where the call writes
    kFailed,     // the file or memory failed, or the call was refused
};

} // namespace zebavi::avi
