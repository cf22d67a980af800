// Running the built zebavi program from tests, and decoding files with ffmpeg
// to raw bytes to compare them.
#pragma once

#include <string>
#include <vector>

#include "support/riff_builder.h"

namespace zebavi::test {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs zebavi with the arguments; stdin is empty (or the file `input`),
// stdout and stderr captured.
ToolRun RunZebavi(const std::vector<std::string>& args, const std::string& input = "/dev/null");

// ffmpeg's decode of a file's first video (rgb24) or audio (s16le) stream,
// as raw bytes; empty when ffmpeg fails. inputOptions go before "-i".
Bytes FfmpegVideoRgb(const std::string& path, const std::string& inputOptions = "");
Bytes FfmpegAudioS16(const std::string& path);
// A shell command's whole standard output.
std::string CommandOutput(const std::string& command);

// Names of the files in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);

} // namespace zebavi::test
