// The retime command; its usage and summary are in kRetimeCommand at the end.
//
// Overwrites, in place, the main header's dwMicroSecPerFrame (avih offset 0)
// and the video stream header's dwScale and dwRate (strh offsets 20 and 24).
// No chunk changes size; nothing else in the file changes.
#include <cstdio>

#include "commands/command_table.h"
#include "movies/avi_reader.h"
#include "support/arguments.h"
#include "support/frame_rate.h"
#include "support/report.h"
#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

int RunRetime(const Arguments& a) {
    const std::string& path = a.Positional()[0];
    if (!a.Has("fps")) throw UsageError("--fps is required");
    const FrameRate rate = ParseFrameRate(a.Value("fps", ""));

    const AviReader avi(path, true);
    const StreamDescription& stream =
        avi.StreamOfType(MakeFourCC("vids"), a.Has("stream"), a.Number("stream", 0, 99));
    if (stream.header.size() < 28)
        Fail(path + ": the header of stream " + std::to_string(stream.number) + " is too short");
    const FrameRate old{stream.fields.dwRate, stream.fields.dwScale};

    // Streams count from 1 in the in-place updates.
    const auto updateNumber = static_cast<std::uint16_t>(stream.number + 1);
    Bytes header(stream.header.begin(), stream.header.begin() + 28);
    PutLE32(&header[20], rate.scale);
    PutLE32(&header[24], rate.rate);
    if (AVIUPDATESTREAMHEADER(avi.FileRecord(), updateNumber, header.data(), 28) != AVI_WRITE_OK)
        Fail(path + ": cannot update the stream header");
    std::uint8_t frameTime[4];
    PutLE32(frameTime, rate.MicroSecondsPerFrame());
    if (AVIUPDATEFILEHEADER(avi.FileRecord(), frameTime, 4) != AVI_WRITE_OK) {
        // Put the stream header back, so that the two headers still agree.
        (void)AVIUPDATESTREAMHEADER(avi.FileRecord(), updateNumber, stream.header.data(), 28);
        Fail(path + ": cannot update the main header");
    }
    Report("%s: %u/%u frames/s (%.3f, %u us per frame), was %u/%u (%.3f)\n", path.c_str(),
           rate.rate, rate.scale, rate.PerSecond(), rate.MicroSecondsPerFrame(), old.rate,
           old.scale, old.PerSecond());
    return 0;
}

} // namespace

constexpr OptionSpec kRetimeOptions[] = {
    {"fps", 0, "R", nullptr,
     "the new frame rate, required: a number (29.97) or a ratio (30000/1001)"},
    {"stream", 0, "N", "the first video stream", "the video stream to retime, numbered from 0"},
};

constinit const Command kRetimeCommand{"retime",
                                       "FILE --fps R [--stream N]",
                                       "change the frame rate of an AVI file in place",
                                       kRetimeOptions,
                                       1,
                                       1,
                                       kQuietOption,
                                       RunRetime};

} // namespace zebavi::tool
