// The info command; its usage and summary are in kInfoCommand at the end.
//
// Prints the report of info_report.h on each file, as text or as JSON; FILE
// "-" is standard input (a copy of it).
#include <cstdio>

#include "commands/command_table.h"
#include "commands/info_report.h"
#include "support/arguments.h"

namespace zebavi::tool {
namespace {

int RunInfo(const Arguments& a) {
    return PrintInfo(a.Positional(), a.Has("json"), stdout) ? 0 : 1;
}

constexpr OptionSpec kInfoOptions[] = {
    {"json", 0, nullptr, "text",
     "print the report as JSON: an object, or for several files an array of them"},
};

} // namespace

constinit const Command kInfoCommand{
    "info",
    "FILE... [--json]",
    "show the size, duration, headers, formats, chunks and display chunks of AVI files",
    kInfoOptions,
    1,
    static_cast<std::size_t>(-1),
    kNoCommonOptions,
    RunInfo};

} // namespace zebavi::tool
