// The folder that "zebavi frames" writes into.
#pragma once

#include <string>

namespace zebavi::tool {

// Creates the folder when it does not exist; throws ToolError when it cannot
// be made or a file of that name is in the way.
void EnsureFolder(const std::string& path);

} // namespace zebavi::tool
