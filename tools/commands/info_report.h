// The report of "zebavi info": main header, the RIFF forms and the OpenDML
// frame count, streams with their formats and chunks, and display chunks, as
// text or as one JSON object.
#pragma once

#include <cstdio>
#include <string>

namespace zebavi::tool {

// Opens the file, gathers the report and prints it to out; throws ToolError
// when the file cannot be read.
void PrintInfo(const std::string& path, bool json, std::FILE* out);

} // namespace zebavi::tool
