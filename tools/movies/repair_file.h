// Repairing a file on disk: the plan of movies/repair.h carried out into a
// new file, which replaces the output only once the library opens it.
#pragma once

#include <string>

#include "movies/repair.h"

namespace zebavi::tool {

// Repairs `input` into `output` (the same path replaces the file) and
// returns the plan carried out. Throws ToolError naming the file, and writes
// nothing, when either is not a regular file, when no plan can be made, or
// when the result would not open in the library. A file with nothing to
// repair is not written again in place, but it must open.
RepairPlan RepairFile(const std::string& input, const std::string& output);

} // namespace zebavi::tool
