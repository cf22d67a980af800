// Whole files in memory, for the small inputs the tool parses (BMP and WAV),
// and the first bytes of a file. Both refuse what is not a regular file.
#pragma once

#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace zebavi::tool {

// The file's bytes. Throws ToolError naming the file when it cannot be read
// or is larger than maxBytes.
[[nodiscard]] Bytes ReadWholeFile(const std::string& path, std::uint64_t maxBytes);

// The first count bytes of the file (fewer when it is shorter), and its size.
[[nodiscard]] Bytes ReadFilePrefix(const std::string& path, std::size_t count,
                                   std::uint64_t* fileSize);

// True when a file or folder of that name exists.
[[nodiscard]] bool PathExists(const std::string& path);

} // namespace zebavi::tool
