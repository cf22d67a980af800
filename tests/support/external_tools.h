// Running the AVI tools of other projects (ffmpeg, ffprobe, gst-launch-1.0)
// from tests, to make files and to report what they read in them.
#pragma once

#include <map>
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

// What ffprobe reports of a file: one map of entry to value per stream (or
// packet, ...) of `entries` ("stream=codec_name,width"), after `options`
// ("-select_streams v:0", "-count_frames"). Read from its compact output by
// name, so that the order and layout in which a version prints the entries
// do not matter; empty when ffprobe fails.
using Probed = std::map<std::string, std::string>;
std::vector<Probed> Probe(const std::string& path, const std::string& entries,
                          const std::string& options = "");
// A line of text split at runs of white space; what a peer prints in a layout
// of its own, compared word by word.
std::vector<std::string> Words(const std::string& text);

} // namespace zebavi::test
