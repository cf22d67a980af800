// What the tool asks the file system about the files it is given: whether
// an input is a regular file (a FIFO, socket or device would block a read or
// never end), and whether two names lead to the same file. The answers come
// from the system's own calls in support/tool_system.h.
#pragma once

#include <string>
#include <vector>

#include "support/tool_system.h"

namespace zebavi::tool {

// What a file that is not a regular one is, for messages ("a FIFO", "a
// device", ...); `otherwise` for any other kind.
[[nodiscard]] const char* FileKindName(FileKind kind, const char* otherwise) noexcept;

// Throws ToolError naming the file when it is missing ("No such file or
// directory") or is not a regular file ("not a regular file (a FIFO)"). It
// reads nothing, so a FIFO is refused at once.
void RequireRegularFile(const std::string& path);

// The same for an output: a name that leads nowhere yet passes too.
void RequireRegularOrAbsent(const std::string& path);

// True when both names lead to one existing file (another spelling, a hard
// link or a symbolic link).
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

// Throws ToolError when the output would be written over one of the inputs,
// before anything is written.
void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs);

} // namespace zebavi::tool
