// The report of "zebavi info": the file's size, duration and bit rate, its
// main header, the RIFF forms and the OpenDML frame count, streams with
// their formats, chunks, durations, bit rates and key frames, display chunks,
// and whether it is unfinished (with the repair that mends it), as text or
// as JSON: one object for one file, an array of them for several.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zebavi::tool {

// Opens each file, gathers its report and prints it to out. A file that
// cannot be read throws ToolError when it is the only one; among several its
// message goes to stderr (in JSON an object with "file" and "error" takes its
// place), the others are reported, and the result is false.
[[nodiscard]] bool PrintInfo(const std::vector<std::string>& paths, bool json, std::FILE* out);

} // namespace zebavi::tool
