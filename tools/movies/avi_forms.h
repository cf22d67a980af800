// The RIFF forms of an AVI file and the frame count of its OpenDML header,
// which the C interface does not report: read from the file's own bytes.
//
//   offset  size  field
//   0       4     "RIFF"
//   4       4     size of what follows
//   8       4     "AVI " for the first form, "AVIX" for each later form
//
// In the first form, LIST "hdrl" may hold LIST "odml" with a "dmlh" chunk:
//
//   offset  size  field
//   0       4     dwTotalFrames: the frames of the whole file (avih counts
//                 those of the first form only)
//   4       244   reserved
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebavi::tool {

struct RiffForm {
    std::uint32_t type = 0; // the four characters, first in the low byte
    std::uint64_t offset = 0;
    std::uint64_t size = 0; // the bytes it takes, its header included
    bool cut = false;       // it runs past the end of the file
};

struct AviForms {
    std::vector<RiffForm> forms; // the top-level RIFF chunks, in file order
    bool hasDmlh = false;
    std::uint32_t dmlhFrames = 0;
};

// Throws ToolError naming the file when it cannot be read.
[[nodiscard]] AviForms ReadAviForms(const std::string& path);

} // namespace zebavi::tool
