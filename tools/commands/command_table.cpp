#include "commands/command_table.h"

namespace zebavi::tool {

int RunInfo(const std::vector<std::string>& args);
int RunFrames(const std::vector<std::string>& args);
int RunAudio(const std::vector<std::string>& args);
int RunMake(const std::vector<std::string>& args);
int RunRetime(const std::vector<std::string>& args);
int RunCrop(const std::vector<std::string>& args);
int RunDemo(const std::vector<std::string>& args);
int RunRepair(const std::vector<std::string>& args);

namespace {

// clang-format off
constexpr Command kCommands[] = {
    {"info", "FILE [--json]",
     "show the headers, formats, chunks and display chunks of an AVI file", RunInfo},
    {"frames", "FILE DIR [--stream N] [--first A] [--count B]",
     "write the frames of a video stream as BMP (or JPEG) files", RunFrames},
    {"audio", "FILE OUT.wav [--stream N]", "write a PCM audio stream as a WAV file", RunAudio},
    {"make", "OUT.avi FRAME.bmp... [--fps R] [--audio IN.wav] [--interleave]",
     "build an AVI file from BMP frames and an optional PCM WAV file", RunMake},
    {"retime", "FILE --fps R", "change the frame rate of an AVI file in place", RunRetime},
    {"crop", "IN.bmp OUT.bmp", "cut the occupied area of an 8-bit bitmap out into a new one",
     RunCrop},
    {"demo", "[OUT.avi]", "render a short animation with a tone into an AVI file and show it",
     RunDemo},
    {"repair", "FILE [-o OUT]",
     "make a file whose writing stopped before it was closed open again", RunRepair},
};
// clang-format on

} // namespace

std::span<const Command> Commands() noexcept {
    return kCommands;
}

} // namespace zebavi::tool
