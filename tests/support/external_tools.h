// Running the AVI tools of other projects (ffmpeg, ffprobe, gst-launch-1.0)
// from tests, to make files and to report what they read in them.
#pragma once

#include <string>
#include <vector>

#include "support/riff_builder.h"
#include "support/system.h"

namespace zebavi::test {

// Runs a shell command; true when it exits with 0. Its output is discarded
// unless the command redirects it.
bool RunShell(const std::string& command);
// A shell command's standard output, split into lines; empty when it fails.
std::vector<std::string> OutputLines(const std::string& command);
// Splits a line at the separator.
std::vector<std::string> Split(const std::string& line, char separator);
// Quotes a path for the shell.
std::string Quote(const std::string& path);

} // namespace zebavi::test
