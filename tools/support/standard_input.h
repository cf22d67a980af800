// An input named "-": standard input, copied once into a temporary file
// (TemporaryFolder(), removed at exit and on an interrupt), because the
// library opens files by name and seeks in them. A pipe, a terminal or a
// redirected file are read alike, to their end.
#pragma once

#include <string>

namespace zebavi::tool {

// The name of the copy, made on the first call; throws ToolError when
// standard input cannot be read or the copy cannot be written.
[[nodiscard]] const std::string& StandardInputCopy();

// `name` itself, or the copy's name for "-".
[[nodiscard]] std::string InputPath(const std::string& name);

} // namespace zebavi::tool
