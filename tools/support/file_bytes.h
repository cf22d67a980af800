// Whole files in memory, for the small inputs the tool parses whole (BMP),
// read through a FileSource (support/byte_source.h), which refuses what is
// not a regular file.
#pragma once

#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace zebavi::tool {

// The file's bytes. Throws ToolError naming the file when it cannot be read
// or is larger than maxBytes.
[[nodiscard]] Bytes ReadWholeFile(const std::string& path, std::uint64_t maxBytes);
// The same into `bytes`, whose memory is kept when it has room: a reader of
// many files of one size allocates once.
void ReadWholeFileInto(const std::string& path, std::uint64_t maxBytes, Bytes* bytes);

// True when a file or folder of that name exists.
[[nodiscard]] bool PathExists(const std::string& path);

} // namespace zebavi::tool
